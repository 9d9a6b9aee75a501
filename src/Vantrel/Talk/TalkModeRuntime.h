#pragma once
// The engine of talk mode: listens with its own recognition run and audio source, decides when
// the user has finished an utterance (a silence window after the last speech), sends it as one
// chat message to the session in view (or the main session), polls the chat history for the
// reply, speaks it (the hosted speech service, else the system voice) and listens again. While
// it speaks it keeps listening, and when the user talks over the reply it stops the speech and
// remembers where; the next prompt names that point. Listening follows the system's default
// input: when that changes, or an input arrives after none was usable, recognition moves to
// it once the device notifications settle (a pause or a running turn restarts it when it ends).
//
// One instance, on the main thread; every wait is a suspension point after which the
// lifecycle generation and the enabled flag are checked again, so a turn that began before
// talk mode was switched off (or off and on) ends silently. The recognizer is made once per
// language and reused for every run, since loading its model costs half a second. All timed
// rules run on the injected clock. Transcripts reach the log only at debug level; the speech
// service's key is never logged. The microphone and recognition are TalkSpeechInput's, the
// voice TalkSpeechOutput's; this class keeps the session, the turns and barge-in.

#include "TalkSpeechInput.h"
#include "TalkSpeechOutput.h"

#include "VantrelKit/Logging/Logger.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <optional>

namespace vantrel {

class TalkModeRuntime : public QObject, private TalkSpeechOutput::Session
{
    Q_OBJECT
public:
    using Dependencies = TalkModeDependencies;
    static Dependencies live(GatewayConnection *gateway, TalkSystemSpeechSynthesizer *systemVoice,
        PCMStreamingAudioPlaying *pcmPlayer, StreamingAudioPlaying *mp3Player);

    static constexpr double silenceTickSeconds = 0.2;
    static constexpr double replyPollSeconds = 0.3;
    static constexpr double bargeInEnergyWindow = 0.35;
    // A burst of device notifications (a headset brings its input and becomes the default)
    // moves listening once, this long after the last one.
    static constexpr double inputChangeSettleSeconds = 0.3;

    explicit TalkModeRuntime(Dependencies dependencies, QObject *parent = nullptr);
    ~TalkModeRuntime() override;

    QCoro::Task<void> setEnabled(bool enabled);
    QCoro::Task<void> setPaused(bool paused);
    QCoro::Task<void> stopSpeaking(TalkStopReason reason);

    using RecognitionUpdate = TalkRecognitionUpdate;

    // ---- state, for the overlay and tests ----
    TalkModePhase phase() const override { return m_phase; }
    bool isEnabled() const { return m_isEnabled; }
    bool isPaused() const override { return m_isPaused; }
    bool isRecognizing() const { return m_input.isRecognizing(); }
    // The input the running recognition records from; none while none runs.
    std::optional<QString> inputDeviceUID() const { return m_input.inputDeviceUID(); }
    bool isTurnRunning() const { return m_turnRunning; }
    // Why the last start could not listen, in words for the user; empty while listening.
    const QString &problem() const { return m_problem; }
    // The words for the two faults that keep talk mode from starting at all.
    static QString noInputDeviceProblem()
    {
        return QStringLiteral("Talk Mode can't listen: no usable audio input device available.");
    }
    static QString noModelProblem()
    {
        return QStringLiteral("Talk Mode can't listen: no speech recognition model is installed.");
    }
    double silenceWindow() const { return m_silenceWindow; }
    const QString &lastTranscript() const { return m_lastTranscript; }
    std::optional<double> lastInterruptedAtSeconds() const { return m_lastInterruptedAtSeconds; }
    std::optional<QString> currentVoiceId() const { return m_output.currentVoiceId(); }
    std::optional<QString> currentModelId() const { return m_output.currentModelId(); }
    std::optional<QString> fallbackVoiceId() const { return m_output.fallbackVoiceId(); }
    quint64 recognitionGeneration() const { return m_input.recognitionGeneration(); }
    quint64 lifecycleGeneration() const override { return m_lifecycleGeneration; }

    // ---- pure rules ----
    // The reply to the turn's message: the first assistant message with text after the user
    // message that carries `sentText` (or, failing that, any message stamped at or after
    // `since`); none when there is none yet.
    static std::optional<QString> replyAfter(
        const QList<protocol::AnyCodable> &messages, const QString &sentText, double sinceSeconds);

    // ---- test entry points, as the recognizer's and audio tap's callbacks call them ----
    void handleRecognition(const RecognitionUpdate &update);
    void noteAudioLevel(double rms);

Q_SIGNALS:
    // A turn ended (for tests and benchmarks).
    void turnFinished();

private:
    QCoro::Task<void> start();
    void stop();
    QCoro::Task<void> reloadConfig();
    QCoro::Task<TalkModeGatewayConfigState> fetchTalkConfig();
    TalkModeGatewayConfigState applyFetchedConfig(
        const std::optional<ConfigSnapshot> &snapshot, const TalkModeGatewayConfigParser::Environment &environment);
    void startListening();
    void resumeListeningIfNeeded();
    void watchInputDevices();
    void inputDevicesChanged();
    void followDefaultInput(quint64 generation);
    void scheduleSilenceTick();
    void silenceTick();
    void finalizeTranscript(const QString &text);
    QCoro::Task<void> sendAndSpeak(QString transcript);
    QCoro::Task<std::optional<QString>> waitForAssistantText(QString sessionKey, QString sentText, double since);
    QCoro::Task<void> sleepFor(double seconds);
    bool isCurrent(quint64 generation) const override { return generation == m_lifecycleGeneration && m_isEnabled; }
    bool shouldInterrupt(const QString &transcript, bool hasConfidence) const;
    void setPhase(TalkModePhase phase) override;
    bool interruptsOnSpeech() const override { return m_interruptOnSpeech; }
    void listenForBargeIn() override;
    void noteInterruptedAt(double seconds) override { m_lastInterruptedAtSeconds = seconds; }
    void inputStopped();
    void reportLevel(double level);
    void setProblem(const QString &problem);

    Dependencies m_deps;
    Logger m_logger;
    Logger m_ttsLogger;
    TalkSpeechInput m_input;
    TalkSpeechOutput m_output;

    VoiceWakeClock::TimerId m_silenceTimer = 0;
    // Device changes are watched while talk mode is on and followed once the start of the
    // current switch-on has completed.
    std::unique_ptr<QObject> m_inputWatch;
    VoiceWakeClock::TimerId m_inputChangeTimer = 0;
    quint64 m_startedGeneration = 0;

    TalkModePhase m_phase = TalkModePhase::idle;
    bool m_isEnabled = false;
    bool m_isPaused = false;
    bool m_turnRunning = false;
    quint64 m_lifecycleGeneration = 0;
    std::optional<double> m_lastHeard;
    QString m_lastTranscript;
    std::optional<double> m_lastSpeechEnergyAt;

    bool m_interruptOnSpeech = true;
    std::optional<double> m_lastInterruptedAtSeconds;
    double m_silenceWindow = 0.7;
    QString m_problem;
};

} // namespace vantrel
