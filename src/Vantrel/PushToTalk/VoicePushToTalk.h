#pragma once
// Push-to-talk: records one spoken command while Right Alt is held, or between two presses of
// Ctrl+J / Super+J, and hands it on through the voice session (the transcript overlay shows it
// live; its final text goes to the chat panel). Without a voice session the text goes straight
// to the agent through the forwarder.
//
// It uses the same recognizer and audio layers as voice wake, and pauses the voice wake
// runtime for the whole capture, so the two never listen at once; when a capture ends the
// runtime gets a short cool-down and is refreshed.
//
// Every capture has an id; recognition reports and timers carry the id of their capture and
// are dropped when it is no longer the current one. A release of the key (or the second
// shortcut press) that arrives while `begin` is still awaiting the permission check is
// recorded and ends that capture as soon as `begin` resumes, so no microphone is left running.
//
// One instance, on the main thread; all timed rules run on the injected clock. Transcripts
// reach the log only at debug level.

#include "Vantrel/Platform/AudioCaptureSource.h"
#include "Vantrel/Platform/SpeechRecognizer.h"
#include "Vantrel/State/VoiceWakeChime.h"
#include "Vantrel/VoiceOverlay/VoiceSessionCoordinator.h"
#include "Vantrel/VoiceWake/VoiceWakeClock.h"
#include "Vantrel/VoiceWake/VoiceWakeForwarder.h"

#include "VantrelKit/Logging/Logger.h"

#include <QCoroTask>
#include <QObject>
#include <QSet>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace vantrel {

class VoicePushToTalk : public QObject
{
    Q_OBJECT
public:
    enum class CaptureMode {
        holdToTalk, // while a key is held
        toggleShortcut, // between two shortcut presses, with silence auto-finalize
    };

    // The settings of one capture, read from the app state when it begins.
    struct Config
    {
        std::optional<QString> micID; // recorded only: capture is from the default input
        std::optional<QString> localeID;
        VoiceWakeChime triggerChime = VoiceWakeChime::none();
        VoiceWakeChime sendChime = VoiceWakeChime::none();
    };

    struct Dependencies
    {
        std::function<bool()> supported;
        // Microphone and speech permission, asking the user where needed.
        std::function<QCoro::Task<bool>()> ensurePermissions;
        std::function<Config()> readConfig;
        // The voice session coordinator; null sends through the forwarder.
        std::function<VoiceSessionCoordinator *()> coordinator;
        std::function<void()> pauseWakeRuntime;
        std::function<void()> wakeRuntimeCooldown;
        std::function<void()> refreshWakeRuntime;
        std::function<void(const VoiceWakeChime &, const QString &reason)> playChime;
        std::function<QCoro::Task<VoiceWakeForwarder::ForwardResult>(QString)> forward;
        // The recognizer of a locale ("" for the installed model); kept and reused per locale.
        std::function<std::unique_ptr<SpeechRecognizer>(const QString &locale)> makeRecognizer;
        std::function<std::unique_ptr<AudioCaptureSource>()> makeCaptureSource;
        std::function<std::optional<QString>()> defaultInputDeviceUID;
        std::function<QSet<QString>()> aliveInputDeviceUIDs;
        std::shared_ptr<VoiceWakeClock> clock;
        // For tests: a small grammar instead of the open dictation model.
        QStringList phrases;
    };
    // Pocketsphinx, Qt Multimedia, the shared app state, permissions, runtime and coordinator.
    static Dependencies live();

    static constexpr double gracePeriod = 1.5;
    static constexpr double silenceAutoFinalize = 3.0;

    explicit VoicePushToTalk(Dependencies dependencies, QObject *parent = nullptr);
    ~VoicePushToTalk() override;

    static VoicePushToTalk *current();

    // Starts a capture; does nothing while one runs or starts.
    QCoro::Task<void> begin(CaptureMode mode);
    // Ends the current capture by the user (after the grace period its text is sent).
    void end();
    // Whether audio is being captured (from begin until the grace period starts).
    bool sessionActive() const { return m_isCapturing; }

    // Observed by tests and the overlay.
    bool isStarting() const { return m_starting; }
    QUuid sessionID() const { return m_sessionID; }
    CaptureMode captureMode() const { return m_captureMode; }
    const QString &committed() const { return m_committed; }
    const QString &volatileText() const { return m_volatile; }
    const QString &adoptedPrefix() const { return m_adoptedPrefix; }
    std::optional<QUuid> overlayToken() const { return m_overlayToken; }
    bool isRecognizing() const { return m_runId != 0; }
    bool isAudioRunning() const { return m_capture && m_capture->isRunning(); }

    static QString join(const QString &first, const QString &second);
    static std::optional<double> silenceAutoFinalizeDelay(
        CaptureMode mode, const QString &committed, const QString &volatileText);

Q_SIGNALS:
    // A capture ended with this text and reason (the text may be empty).
    void finalized(const QString &text, const QString &reason);

private:
    std::optional<QString> startRecognition(const std::optional<QString> &localeID, const QUuid &sessionID);
    void handle(const std::optional<QString> &transcript, bool isFinal, const QUuid &sessionID);
    void scheduleAutoFinalizeIfNeeded(const QUuid &sessionID);
    void beginFinalizeGracePeriod(const QString &reason, const QUuid &sessionID);
    void finalize(
        const std::optional<QString> &transcriptOverride, const QString &reason, const std::optional<QUuid> &sessionID);
    void failStart(const QString &error);
    void tearDown();
    void stopAudio();
    void cancelTimer(VoiceWakeClock::TimerId &id);
    VoiceSessionCoordinator *coordinator() const;

    Dependencies m_deps;
    Logger m_logger;
    std::unique_ptr<SpeechRecognizer> m_recognizer;
    QString m_recognizerLocale;
    std::unique_ptr<AudioCaptureSource> m_capture;
    quint64 m_runId = 0;
    QUuid m_sessionID = QUuid::createUuid();
    QString m_committed;
    QString m_volatile;
    std::optional<Config> m_activeConfig;
    bool m_isCapturing = false;
    bool m_starting = false;
    bool m_endRequested = false;
    bool m_triggerChimePlayed = false;
    bool m_finalized = false;
    VoiceWakeClock::TimerId m_timeoutTimer = 0;
    VoiceWakeClock::TimerId m_autoFinalizeTimer = 0;
    std::optional<QUuid> m_overlayToken;
    QString m_adoptedPrefix;
    CaptureMode m_captureMode = CaptureMode::holdToTalk;
};

} // namespace vantrel
