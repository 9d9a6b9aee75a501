#pragma once
// The always-on voice wake listener. While voice wake is on and its permissions are granted it
// keeps the default audio input running into the speech recognizer, finds the trigger phrase
// (the wake-word gate, then three plain-text fallbacks), captures the command spoken after it
// until the speaker pauses, and hands the command on: to the voice session (the transcript
// overlay shows the command live and sends the final text through the chat panel) when the
// session hooks are set, else straight to the agent through the forwarder. After each capture it pauses 0.35 s for new
// triggers and restarts recognition 0.2 s later with the same settings; a recognition run that ends by itself while
// listening is restarted the same way, so voice wake never goes deaf until a setting changes.
//
// One instance, on the main thread; the recognizer is made once per language and reused for
// every run. Between commands it only spots the triggers, with the acoustic model and the
// triggers' pronunciations (a few MiB); a heard trigger loads the open model for the command
// (half a second and some 85 MiB), which the recognizer releases a few seconds after the
// capture. All timed rules run on the injected clock. Transcripts are private: they reach the log only at debug level
// and never the diagnostics file.

#include "VoiceOverlayText.h"
#include "VoiceWakeClock.h"
#include "VoiceWakeForwarder.h"
#include "WakeWordGate.h"

#include "Vantrel/Platform/AudioCaptureSource.h"
#include "Vantrel/Platform/SpeechRecognizer.h"
#include "Vantrel/State/VoiceWakeChime.h"

#include "VantrelKit/Logging/Logger.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUuid>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace vantrel {

class AppState;

class VoiceWakeRuntime : public QObject
{
    Q_OBJECT
public:
    struct RuntimeConfig
    {
        QStringList triggers; // sanitised
        std::optional<QString> micID; // only logged: recording is from the default input
        std::optional<QString> localeID;
        VoiceWakeChime triggerChime;
        VoiceWakeChime sendChime;
        bool operator==(const RuntimeConfig &) const = default;
    };
    // What refresh() reads of the application state.
    struct Settings
    {
        bool enabled = false;
        RuntimeConfig config;
    };
    static Settings settingsOf(const AppState &state);

    struct Dependencies
    {
        std::function<bool()> supported; // a recognizer model is installed
        std::function<bool()> permissionsGranted; // read only; never asks
        std::function<std::unique_ptr<SpeechRecognizer>(const QString &locale)> makeRecognizer;
        std::function<std::unique_ptr<AudioCaptureSource>()> makeCaptureSource;
        std::function<std::optional<QString>()> defaultInputDeviceUID;
        std::function<QSet<QString>()> aliveInputDeviceUIDs;
        std::function<QString()> defaultInputDeviceSummary;
        std::function<void(const VoiceWakeChime &, const QString &reason)> playChime;
        std::function<void()> earsOn; // the status icon's listening look
        std::function<void()> earsOff;
        std::function<QCoro::Task<VoiceWakeForwarder::ForwardResult>(QString)> forward;
        std::function<void(const QString &event, const std::map<QString, QString> &fields)> diagnostics;
        std::shared_ptr<VoiceWakeClock> clock;
        // Audio without speech (10 ms frames) after which the recognizer ends a run.
        int silenceLimitFrames = 300;
        // For tests: a small grammar instead of the open dictation model.
        QStringList phrases;
    };
    // Pocketsphinx, Qt Multimedia, the chime player, the app state's ears, the forwarder.
    static Dependencies live();

    // Fixed tuning, in seconds.
    static constexpr double silenceWindow = 1.0;
    static constexpr double triggerOnlySilenceWindow = 4.0;
    static constexpr double captureHardStop = 120.0;
    static constexpr double debounceAfterSend = 0.35;
    static constexpr double minSpeechRMS = 0.001;
    static constexpr double speechBoostFactor = 6.0;
    static constexpr double preDetectSilenceWindow = 0.35;
    static constexpr double triggerPauseWindow = 0.25;
    static constexpr double restartDelay = 0.2;
    static constexpr double monitorPeriod = 0.2;

    explicit VoiceWakeRuntime(Dependencies dependencies, QObject *parent = nullptr);
    ~VoiceWakeRuntime() override;

    static VoiceWakeRuntime *current();

    // Brings the pipeline in line with the settings: stops it when voice wake is off,
    // unsupported or not permitted; (re)starts it when the configuration changed.
    void refresh(const Settings &settings);
    // Push-to-talk takes the microphone: ends any capture without sending, keeps the overlay.
    void pauseForPushToTalk();
    void applyPushToTalkCooldown();

    // The voice session that shows a capture and sends it. Each capture opens one session and
    // passes its token with every later call; a session that was replaced or dismissed ignores
    // them. Without hooks a finished command goes to the agent through the forwarder.
    struct SessionHooks
    {
        std::function<QUuid(const QString &text, const VoiceOverlayText &styled)> start;
        std::function<void(const QUuid &token, const QString &text, const VoiceOverlayText &styled)> updatePartial;
        // Shows the final text and sends it at once with the chime (or ends the session when
        // the text is empty).
        std::function<void(const QUuid &token, const QString &text, const VoiceWakeChime &sendChime)> finalize;
        std::function<void(const QUuid &token, double level)> updateLevel;
        // With a token: ends that session; without: takes the overlay down.
        std::function<void(const std::optional<QUuid> &token)> dismiss;
    };
    void setSessionHooks(SessionHooks hooks) { m_sessionHooks = std::move(hooks); }
    std::optional<QUuid> overlayToken() const { return m_overlayToken; }

    bool isListening() const { return m_runId != 0; }
    bool isCapturing() const { return m_isCapturing; }
    bool isRestartPending() const { return m_restartTimer != 0; }
    std::optional<RuntimeConfig> currentConfig() const { return m_currentConfig; }
    double noiseFloorRMS() const { return m_noiseFloorRMS; }
    const QString &committedTranscript() const { return m_committedTranscript; }
    const QString &volatileTranscript() const { return m_volatileTranscript; }

    // The RMS of a buffer of 16-bit samples, scaled to -1..1; none for an empty buffer.
    static std::optional<double> rmsLevel(const QByteArray &pcm);
    // The debug summaries of a recognition result.
    static QString matchSummary(const std::optional<WakeWordGateMatch> &match);

Q_SIGNALS:
    // For the transcript overlay.
    void captureStarted(const QString &text);
    void captureTextChanged(const QString &committed, const QString &volatileText, bool isFinal);
    void captureLevelChanged(double level); // 0..1
    void captureFinished(const QString &finalText);
    void stopped(bool dismissOverlay);

private:
    void start(const RuntimeConfig &config);
    void stop(bool dismissOverlay, bool cancelScheduledRestart);
    void haltRecognitionPipeline();
    bool startRun(const RuntimeConfig &config);
    void scheduleRestart(double delay, bool afterCapture);
    void restartRecognizer(bool afterCapture);
    void onResult(const SpeechRecognitionResult &result);
    void onRunFailed(quint64 runId, const SpeechRecognitionError &error);
    void onAudio(const QByteArray &pcm);
    void handleRecognition(const QString &transcript, const QList<WakeWordSegment> &segments, bool isFinal,
        bool hasError, const RuntimeConfig &config);
    void detect(const QString &transcript, const QList<WakeWordSegment> &segments, bool isFinal, bool hasError,
        const RuntimeConfig &config, double now);
    bool cooldownAllows(double now) const;
    bool isTriggerOnly(const QString &transcript, const QStringList &triggers) const;
    void scheduleDelayedCheck(bool triggerOnly, const RuntimeConfig &config);
    void delayedCheck(bool triggerOnly, std::optional<double> lastSeenAt, std::optional<QString> lastText,
        const RuntimeConfig &config);
    void cancelDelayedChecks();
    void maybeLogRecognition(const QString &transcript, const QList<WakeWordSegment> &segments,
        const QStringList &triggers, bool isFinal, const std::optional<WakeWordGateMatch> &match, bool usedFallback,
        bool capturing);
    void beginCapture(const QString &command, std::optional<double> triggerEndTime, const RuntimeConfig &config);
    void updateCapture(
        const QString &transcript, const QList<WakeWordSegment> &segments, bool isFinal, const RuntimeConfig &config);
    void noteAudioLevel(double rms);
    void monitorCapture();
    void finalizeCapture();
    void cancelTimer(VoiceWakeClock::TimerId &id);

    Dependencies m_deps;
    Logger m_logger;
    SessionHooks m_sessionHooks;
    std::optional<QUuid> m_overlayToken; // the voice session of the running capture

    std::unique_ptr<SpeechRecognizer> m_recognizer;
    QString m_recognizerLocale;
    std::unique_ptr<AudioCaptureSource> m_capture;
    quint64 m_runId = 0; // the open recognition run; 0 when halted
    bool m_isStarting = false;
    std::optional<RuntimeConfig> m_currentConfig;

    std::optional<double> m_lastHeard;
    double m_noiseFloorRMS = 0.0001;
    std::optional<double> m_captureStartedAt;
    QString m_capturedTranscript;
    QString m_captureCarry; // text of earlier runs of this capture
    bool m_isCapturing = false;
    bool m_heardBeyondTrigger = false;
    bool m_triggerChimePlayed = false;
    QString m_committedTranscript;
    QString m_volatileTranscript;
    std::optional<double> m_cooldownUntil;
    std::optional<double> m_activeTriggerEndTime;
    std::optional<QString> m_lastLoggedText;
    std::optional<double> m_lastLoggedAt;
    std::optional<QString> m_lastTranscript;
    std::optional<double> m_lastTranscriptAt;

    VoiceWakeClock::TimerId m_restartTimer = 0;
    VoiceWakeClock::TimerId m_monitorTimer = 0;
    VoiceWakeClock::TimerId m_preDetectTimer = 0;
    VoiceWakeClock::TimerId m_triggerOnlyTimer = 0;
};

} // namespace vantrel
