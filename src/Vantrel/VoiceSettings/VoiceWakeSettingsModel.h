#pragma once
// The logic of the voice settings pane, apart from its widgets: the trigger word rows, the
// live trigger test, the microphone list and level meter, and the recognition languages. Every
// setting lives in the app state; this keeps only view state.
//
// Trigger rows are read from the state when the pane appears or becomes active, and written
// back on Return, a removal, "Reset defaults", and when the pane goes inactive: then only when
// the user edited them. A list changed meanwhile by someone else (the gateway, another client)
// is reloaded into the rows rather than overwritten.
//
// Main thread only; timed rules on the injected clock.

#include "MicLevelMonitor.h"
#include "VoiceWakeTester.h"

#include "Vantrel/State/VoiceWakeChime.h"
#include "Vantrel/StatusItem/AudioInputDeviceList.h"
#include "Vantrel/VoiceWake/VoiceWakeClock.h"

#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace vantrel {

class AppState;

class VoiceWakeSettingsModel : public QObject
{
    Q_OBJECT
public:
    struct TriggerEntry
    {
        QUuid id;
        QString value;
        bool operator==(const TriggerEntry &) const = default;
    };

    struct Dependencies
    {
        std::function<bool()> supported;
        // The microphones and their change notices (the status menu's provider).
        std::unique_ptr<AudioInputDeviceList> devices;
        std::function<QStringList()> recognizerLocales; // identifiers of the installed models
        std::function<QString()> systemLocale;
        std::function<void(const VoiceWakeChime &, const std::optional<QString> &reason)> playChime;
        std::shared_ptr<VoiceWakeClock> clock;
        std::unique_ptr<VoiceWakeTester> tester;
        std::unique_ptr<MicLevelMonitor> meter;
    };
    static Dependencies live();

    static constexpr double testTimeout = 10.0;
    static constexpr double finalizeGuard = 2.0;
    static constexpr double finalizeTimeout = 1.5;
    static constexpr double micRefreshDelay = 0.3;

    VoiceWakeSettingsModel(AppState &state, Dependencies dependencies, QObject *parent = nullptr);
    ~VoiceWakeSettingsModel() override;

    AppState &state() const { return m_state; }
    bool supported() const { return m_deps.supported && m_deps.supported(); }

    // Lifecycle: the pane appeared (loads lists, starts the meter and the observer) or its
    // activity changed.
    void appeared();
    void setActive(bool active);
    bool isActive() const { return m_active; }

    // Trigger rows.
    const QList<TriggerEntry> &triggerEntries() const { return m_entries; }
    void loadTriggerEntries();
    void setEntryValue(const QUuid &id, const QString &value);
    void syncTriggerEntriesToState();
    bool canAddWord() const;
    void addWord();
    void removeWord(const QUuid &id);
    void resetDefaults();

    // The test.
    const VoiceWakeTestState &testState() const { return m_testState; }
    bool isTesting() const { return m_isTesting; }
    QString primaryTriggerForTesting() const;
    std::optional<QString> triggerSoundLabelForTesting() const;
    void toggleTest();
    static std::optional<QString> detectionText(const QString &transcript, const QStringList &triggers);

    // Chimes.
    static QString chimeLabel(const VoiceWakeChime &chime);
    void chooseChime(bool trigger, const VoiceWakeChime &chime, bool playNow);
    // A file picked by the user: stored as its path.
    void chooseCustomChime(bool trigger, const QString &path);
    void playChime(bool trigger);

    // Microphones and level.
    const QList<AudioInputDevice> &availableMics() const { return m_mics; }
    void loadMics(bool force);
    void updateSelectedMicName();
    bool isSelectedMicUnavailable() const;
    void scheduleMicRefresh();
    void restartMeter();
    double meterLevel() const { return m_meterLevel; }
    const std::optional<QString> &meterError() const { return m_meterError; }

    // Languages.
    const QStringList &availableLocales() const { return m_locales; }
    void loadLocales();
    QString systemLocaleID() const;
    static QString friendlyName(const QString &localeID);
    void addAdditionalLocale();
    void setAdditionalLocale(int index, const QString &localeID);
    void removeAdditionalLocale(int index);

Q_SIGNALS:
    void triggerEntriesChanged();
    void testChanged();
    void micsChanged();
    void meterChanged();
    void localesChanged();

private:
    void setTestState(const VoiceWakeTestState &state);
    void applyReport(const VoiceWakeTestState &state);
    void handleSuccessfulTestDetection();
    void cancelTimer(VoiceWakeClock::TimerId &id);
    void deactivate();
    QCoro::Task<void> startTest(QStringList triggers);

    AppState &m_state;
    Dependencies m_deps;
    bool m_active = false;
    QList<TriggerEntry> m_entries;
    QStringList m_loadedTriggers; // what the rows were loaded from
    bool m_entriesEdited = false;
    VoiceWakeTestState m_testState;
    bool m_isTesting = false;
    QStringList m_testTriggers;
    VoiceWakeClock::TimerId m_testTimeout = 0;
    VoiceWakeClock::TimerId m_finalizeGuard = 0;
    VoiceWakeClock::TimerId m_micRefresh = 0;
    QList<AudioInputDevice> m_mics;
    bool m_micsLoaded = false;
    double m_meterLevel = 0;
    std::optional<QString> m_meterError;
    QStringList m_locales;
};

} // namespace vantrel
