#pragma once
// The sheet that creates a scheduled task or changes one: a modal dialog over the Tasks tab,
// opened with open(). It fills its form from the task, keeps session target and payload kind
// consistent while the user edits, and on Save hands the built request to the presenter
// (saveRequested) or shows why the form is not valid. It never closes itself: Cancel and
// Escape ask the presenter (cancelRequested), which also owns the saving flag and the error.

#include "Vantrel/Support/Widgets/SegmentedPicker.h"
#include "Vantrel/Tasks/CronJobEditorForm.h"

#include <QDialog>

#include <functional>
#include <optional>

class QCheckBox;
class QDateTimeEdit;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace vantrel {

class BusySpinner;
class ChannelsStore;

class CronJobEditor : public QDialog
{
    Q_OBJECT
public:
    static constexpr int labelColumnWidth = 160;

    // `now` is when the sheet opens (the one-shot time starts 300 s later); `channels` may be
    // null (no gateway channels to offer).
    CronJobEditor(std::optional<CronJob> job, ChannelsStore *channels, const QDateTime &now, QWidget *parent = nullptr);

    const CronJobEditorForm &form() const { return m_form; }
    bool isSaving() const { return m_isSaving; }
    void setSaving(bool saving);
    const std::optional<QString> &error() const { return m_error; }
    void setError(const std::optional<QString> &error);
    // "last", the gateway's channels, then the form's own channel when not listed.
    QStringList channelOptions() const;

    // ---- for tests and screenshots ----
    QString titleText() const;
    QPushButton *saveButton() const { return m_save; }
    QPushButton *cancelButton() const { return m_cancel; }
    QLabel *errorLabel() const { return m_errorLabel; }
    SegmentedPicker *sessionTargetPicker() const { return m_sessionTarget; }
    SegmentedPicker *payloadKindPicker() const { return m_payloadKind; }
    SegmentedPicker *scheduleKindPicker() const { return m_scheduleKind; }
    SegmentedPicker *deliveryPicker() const { return m_delivery; }
    SegmentedPicker *channelPicker() const { return m_channel; }
    QLineEdit *nameField() const { return m_name; }
    QLineEdit *everyField() const { return m_every; }
    QLineEdit *cronExprField() const { return m_cronExpr; }
    QDateTimeEdit *atField() const { return m_at; }
    QPlainTextEdit *systemEventField() const { return m_systemEvent; }
    QPlainTextEdit *agentMessageField() const { return m_agentMessage; }
    // Whether each part shows (for the layout's tests).
    bool showsPayloadKindPicker() const;
    bool showsAgentTurnEditor() const;
    bool showsDeliveryTarget() const;
    // What Save does, without a click.
    void save();

public Q_SLOTS:
    void reject() override;

Q_SIGNALS:
    void saveRequested(const protocol::AnyCodable::Object &payload);
    void cancelRequested();

private:
    QWidget *buildBasics();
    QWidget *buildSchedule();
    QWidget *buildPayload();
    QWidget *buildAgentTurnEditor();
    QLabel *gridLabel(const QString &text, QWidget *parent);
    void addHelpRow(QGridLayout *grid, int row, const QString &text, QWidget *parent);
    void syncFromForm();
    void updateVisibility();
    void rebuildChannelPicker();

    CronJobEditorForm m_form;
    ChannelsStore *m_channels;
    bool m_isSaving = false;
    std::optional<QString> m_error;

    QLabel *m_title = nullptr;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_description = nullptr;
    QLineEdit *m_agentId = nullptr;
    QCheckBox *m_enabled = nullptr;
    SegmentedPicker *m_sessionTarget = nullptr;
    SegmentedPicker *m_wakeMode = nullptr;
    SegmentedPicker *m_scheduleKind = nullptr;
    QList<QWidget *> m_atRow;
    QList<QWidget *> m_everyRow;
    QList<QWidget *> m_cronRow;
    QDateTimeEdit *m_at = nullptr;
    QCheckBox *m_deleteAfterRun = nullptr;
    QLineEdit *m_every = nullptr;
    QLineEdit *m_cronExpr = nullptr;
    QLineEdit *m_cronTz = nullptr;
    QLabel *m_isolatedNote = nullptr;
    QWidget *m_mainKindGrid = nullptr;
    SegmentedPicker *m_payloadKind = nullptr;
    QPlainTextEdit *m_systemEvent = nullptr;
    QWidget *m_agentTurnEditor = nullptr;
    QPlainTextEdit *m_agentMessage = nullptr;
    QLineEdit *m_thinking = nullptr;
    QLineEdit *m_timeout = nullptr;
    SegmentedPicker *m_delivery = nullptr;
    QWidget *m_deliveryTarget = nullptr;
    SegmentedPicker *m_channel = nullptr;
    QLineEdit *m_to = nullptr;
    QCheckBox *m_bestEffort = nullptr;
    QLabel *m_errorLabel = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_save = nullptr;
    BusySpinner *m_saveSpinner = nullptr;
};

} // namespace vantrel
