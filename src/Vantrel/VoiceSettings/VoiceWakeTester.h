#pragma once
// One short recognition run of its own that checks whether the trigger words are heard, for
// the voice settings' test. It records from the default input with its own capture and the
// same recognizer layer as voice wake, and decides detection by the voice wake runtime's own
// rules: the wake-word gate (a trigger, a pause of 0.45 s, a command), on a final result the
// text-only fallback, and after 1 s without newer text a transcript that holds a trigger and a
// command, or that starts with a trigger and has nothing after it. So a phrase the runtime would
// ignore is never reported as a success. It sends nothing, plays no chime and keeps nothing
// after a run. Reports arrive on the main thread, in order; a run ends with exactly one
// `detected` or `failed` report, or silently by stop() or the finalize deadline.
//
// Main thread only; timed rules on the injected clock. Transcripts reach the log only at debug
// level.

#include "VoiceWakeTestState.h"

#include "Vantrel/Platform/AudioCaptureSource.h"
#include "Vantrel/Platform/SpeechRecognizer.h"
#include "Vantrel/VoiceWake/VoiceWakeClock.h"
#include "Vantrel/VoiceWake/WakeWordGate.h"

#include "VantrelKit/Logging/Logger.h"

#include <QCoroTask>
#include <QObject>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

namespace vantrel {

class VoiceWakeTester : public QObject
{
    Q_OBJECT
public:
    struct Dependencies
    {
        std::function<std::unique_ptr<SpeechRecognizer>(const QString &locale)> makeRecognizer;
        std::function<std::unique_ptr<AudioCaptureSource>()> makeCaptureSource;
        std::function<QCoro::Task<bool>()> ensurePermissions;
        std::function<std::optional<QString>()> defaultInputDeviceUID;
        std::function<QSet<QString>()> aliveInputDeviceUIDs;
        std::function<QString()> defaultInputDeviceSummary;
        std::function<void()> earsOn;
        std::function<void()> earsOff;
        std::shared_ptr<VoiceWakeClock> clock;
        QStringList phrases; // for tests: a small grammar
    };
    static Dependencies live();

    static constexpr double silenceCheckDelay = 1.0;

    explicit VoiceWakeTester(Dependencies dependencies, QObject *parent = nullptr);
    ~VoiceWakeTester() override;

    using OnUpdate = std::function<void(const VoiceWakeTestState &)>;
    // Starts a run; returns once it records, or the reason it cannot. Does nothing (and
    // reports nothing) while a run is in progress.
    QCoro::Task<std::optional<QString>> start(
        QStringList triggers, std::optional<QString> micID, std::optional<QString> localeID, OnUpdate onUpdate);
    // Ends the audio and lets the recognizer deliver its last result; stops for good after
    // `timeout` seconds (finite, not negative) when nothing else did.
    void finalize(double timeout);
    // Ends the run at once; reports nothing.
    void stop();
    bool isRunning() const { return m_runId != 0 || m_starting; }

    // The detections of the runtime's rules, pure.
    // At a result: the gate's command, or on a final result the text-only command or a
    // transcript that is just a trigger.
    static std::optional<QString> immediateDetection(
        const QString &transcript, const QList<WakeWordSegment> &segments, bool isFinal, const QStringList &triggers);
    // After a pause without newer text.
    static std::optional<QString> detectionAfterPause(const QString &transcript, const QStringList &triggers);

private:
    void onResult(const SpeechRecognitionResult &result);
    void onRunFailed(quint64 runId, const SpeechRecognitionError &error);
    void handleResult(const std::optional<QString> &detection, const QString &text, bool isFinal,
        const std::optional<QString> &errorMessage);
    void scheduleSilenceCheck();
    void completeDetection(const QString &text);
    void report(const VoiceWakeTestState &state);

    Dependencies m_deps;
    Logger m_logger;
    std::unique_ptr<SpeechRecognizer> m_recognizer;
    QString m_recognizerLocale;
    std::unique_ptr<AudioCaptureSource> m_capture;
    quint64 m_runId = 0;
    bool m_starting = false;
    bool m_isStopping = false;
    bool m_isFinalizing = false;
    bool m_holdingAfterDetect = false;
    std::optional<QString> m_lastTranscript;
    std::optional<double> m_lastTranscriptAt;
    QStringList m_triggers;
    OnUpdate m_onUpdate;
    quint64 m_generation = 0; // bumped by every start and stop
    VoiceWakeClock::TimerId m_silenceTimer = 0;
    VoiceWakeClock::TimerId m_finalizeTimer = 0;
};

} // namespace vantrel
