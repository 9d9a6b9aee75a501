#pragma once
// The voice settings pane: the voice wake and push-to-talk switches, the recognition
// languages, the microphone and its live level, the trigger test, the two chimes and the
// trigger words, in one scrolling column. The settings live in the app state; the logic is
// VoiceWakeSettingsModel. Appearing loads the lists and starts the meter; hiding stops the
// test, the meter and the device watch and writes edited trigger rows back.

#include "Vantrel/VoiceSettings/VoiceWakeSettingsModel.h"

#include <QCoroTask>
#include <QHash>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace vantrel {

class AppState;
class DesktopShortcutNoteView;
class MicLevelBar;
class SettingsToggleRow;
class VoiceWakeTestCard;

class VoiceWakeSettings : public QWidget
{
    Q_OBJECT
public:
    static constexpr int fieldLabelWidth = 170;
    static constexpr int controlWidth = 300;

    VoiceWakeSettings(AppState &state, VoiceWakeSettingsModel::Dependencies dependencies, QWidget *parent = nullptr);
    ~VoiceWakeSettings() override;

    VoiceWakeSettingsModel &model() const { return *m_model; }
    SettingsToggleRow *voiceWakeRow() const { return m_voiceWake; }
    SettingsToggleRow *pushToTalkRow() const { return m_pushToTalk; }
    // The commands to bind where a Wayland desktop has no shortcut service.
    DesktopShortcutNoteView *pushToTalkCommands() const { return m_pushToTalkCommands; }
    QComboBox *localePicker() const { return m_locale; }
    QComboBox *micPicker() const { return m_mic; }
    VoiceWakeTestCard *testCard() const { return m_testCard; }
    QPushButton *addWordButton() const { return m_addWord; }
    QList<QLineEdit *> triggerFields() const;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QWidget *buildLocaleBlock();
    QWidget *buildMicBlock();
    QWidget *buildLevelBlock();
    QWidget *buildChimeSection();
    QWidget *buildTriggerTable();
    QWidget *chimeRow(const QString &title, bool trigger, QPushButton **menuButton);
    QCoro::Task<void> switchVoiceWake(bool on);
    void refreshSwitches();
    void refreshPushToTalkNote();
    void refreshLocales();
    void refreshMics();
    void refreshMeter();
    void refreshTest();
    void refreshChimes();
    void rebuildTriggerRows();
    void refreshAddWord();
    void openChimeFile(bool trigger);

    AppState &m_state;
    VoiceWakeSettingsModel *m_model;
    bool m_appeared = false;
    SettingsToggleRow *m_voiceWake = nullptr;
    SettingsToggleRow *m_pushToTalk = nullptr;
    DesktopShortcutNoteView *m_pushToTalkCommands = nullptr;
    QComboBox *m_locale = nullptr;
    QWidget *m_extraLocales = nullptr;
    QVBoxLayout *m_extraRows = nullptr;
    QPushButton *m_addFirstLocale = nullptr;
    QPushButton *m_addLocale = nullptr;
    QComboBox *m_mic = nullptr;
    QWidget *m_micWarning = nullptr;
    QLabel *m_micLoading = nullptr;
    MicLevelBar *m_levelBar = nullptr;
    QLabel *m_levelText = nullptr;
    QLabel *m_meterError = nullptr;
    VoiceWakeTestCard *m_testCard = nullptr;
    QPushButton *m_triggerChime = nullptr;
    QPushButton *m_sendChime = nullptr;
    QWidget *m_triggerList = nullptr;
    QVBoxLayout *m_triggerRows = nullptr;
    QPushButton *m_addWord = nullptr;
    QHash<QUuid, QLineEdit *> m_fields;
    bool m_updating = false;
};

} // namespace vantrel
