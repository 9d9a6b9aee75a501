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
// service's key is never logged.

#include "TalkModeGatewayConfig.h"
#include "TalkModeTypes.h"
#include "TalkVisibleSession.h"

#include "Vantrel/Platform/AudioCaptureSource.h"
#include "Vantrel/Platform/SpeechRecognizer.h"
#include "Vantrel/Platform/TextToSpeechClient.h"
#include "Vantrel/VoiceWake/VoiceWakeClock.h"

#include "VantrelKit/Logging/Logger.h"
#include "VantrelKit/Talk/StreamingAudioPlaying.h"
#include "VantrelKit/Talk/TalkDirective.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSet>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace vantrel {

class GatewayConnection;
class TalkSystemSpeechSynthesizer;

class TalkModeRuntime : public QObject
{
    Q_OBJECT
public:
    struct Dependencies
    {
        std::function<bool()> supported; // a recognizer model is installed
        std::function<bool()> permissionsGranted; // read only; never asks
        std::function<QString()> localeID;
        std::function<std::unique_ptr<SpeechRecognizer>(const QString &locale)> makeRecognizer;
        std::function<std::unique_ptr<AudioCaptureSource>()> makeCaptureSource;
        std::function<std::optional<QString>()> defaultInputDeviceUID;
        std::function<QSet<QString>()> aliveInputDeviceUIDs;
        // Calls `onChange` whenever audio inputs come or go or the default input changes, for
        // as long as the returned object lives.
        std::function<std::unique_ptr<QObject>(std::function<void()> onChange)> watchInputDevices;
        std::shared_ptr<VoiceWakeClock> clock;
        GatewayConnection *gateway = nullptr;
        TalkVisibleSession visibleSession;
        std::function<TalkModeGatewayConfigParser::Environment()> environment;
        std::function<void(const std::optional<QString> &)> setSeamColor;
        std::function<void(TalkModePhase)> updatePhase; // the controller
        std::function<void(double)> updateLevel; // the overlay
        // Why talk mode cannot listen, for the overlay to show; empty once it listens again.
        std::function<void(const QString &)> reportProblem;
        std::function<std::unique_ptr<TextToSpeechClient>(const QString &apiKey)> makeSpeechClient;
        PCMStreamingAudioPlaying *pcmPlayer = nullptr;
        StreamingAudioPlaying *mp3Player = nullptr;
        TalkSystemSpeechSynthesizer *systemVoice = nullptr;
        double replyTimeoutSeconds = 45;
    };
    // Pocketsphinx, Qt Multimedia, the shared gateway connection, the hosted speech service.
    static Dependencies live(GatewayConnection *gateway, TalkSystemSpeechSynthesizer *systemVoice,
        PCMStreamingAudioPlaying *pcmPlayer, StreamingAudioPlaying *mp3Player);

    static constexpr double minSpeechRMS = 0.001;
    static constexpr double speechBoostFactor = 6.0;
    static constexpr double rmsTickSeconds = 0.05;
    static constexpr double silenceTickSeconds = 0.2;
    static constexpr double replyPollSeconds = 0.3;
    static constexpr double bargeInEnergyWindow = 0.35;
    // A burst of device notifications (a headset brings its input and becomes the default)
    // moves listening once, this long after the last one.
    static constexpr double inputChangeSettleSeconds = 0.3;
    // The recognizer hears the audio around speech energy only: the last this many seconds
    // before the energy starts, and everything until it has been gone this long. Decoding a
    // quiet room with the open model costs more than everything else talk mode does.
    static constexpr double recognizerPreRollSeconds = 0.5;
    static constexpr double recognizerQuietSeconds = 2.0;

    explicit TalkModeRuntime(Dependencies dependencies, QObject *parent = nullptr);
    ~TalkModeRuntime() override;

    QCoro::Task<void> setEnabled(bool enabled);
    QCoro::Task<void> setPaused(bool paused);
    QCoro::Task<void> stopSpeaking(TalkStopReason reason);

    // A recognition update, as the recognizer's callbacks make them.
    struct RecognitionUpdate
    {
        std::optional<QString> transcript;
        bool hasConfidence = false;
        bool isFinal = false;
        std::optional<QString> errorDescription;
        quint64 generation = 0;
    };
    // A segment counts as confident above this (the recognizer's word posterior, 0..1).
    static constexpr double confidenceThreshold = 0.6;
    static bool hasConfidentSegment(const QList<SpeechWordSegment> &segments);

    // ---- state, for the overlay and tests ----
    TalkModePhase phase() const { return m_phase; }
    bool isEnabled() const { return m_isEnabled; }
    bool isPaused() const { return m_isPaused; }
    bool isRecognizing() const { return m_runId != 0; }
    // The input the running recognition records from; none while none runs.
    std::optional<QString> inputDeviceUID() const { return m_runId ? m_inputDeviceUID : std::nullopt; }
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
    std::optional<QString> currentVoiceId() const { return m_currentVoiceId; }
    std::optional<QString> currentModelId() const { return m_currentModelId; }
    std::optional<QString> fallbackVoiceId() const { return m_fallbackVoiceId; }
    quint64 recognitionGeneration() const { return m_recognitionGeneration; }
    quint64 lifecycleGeneration() const { return m_lifecycleGeneration; }

    // ---- pure rules ----
    static std::optional<double> rmsLevel(const QByteArray &pcm);
    // The reply to the turn's message: the first assistant message with text after the user
    // message that carries `sentText` (or, failing that, any message stamped at or after
    // `since`); none when there is none yet.
    static std::optional<QString> replyAfter(
        const QList<protocol::AnyCodable> &messages, const QString &sentText, double sinceSeconds);
    // The voice id an alias, an alias's id, or a raw id (10+ letters, digits, "-", "_") names.
    static std::optional<QString> resolveVoiceAlias(
        const std::optional<QString> &value, const std::map<QString, QString> &aliases);

    // ---- test entry points, as the recognizer's and audio tap's callbacks call them ----
    void handleRecognition(const RecognitionUpdate &update);
    void noteAudioLevel(double rms);
    void feedRecognizer(const QByteArray &pcm, double rms);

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
    bool startRecognition();
    void stopRecognition();
    void startListening();
    void resumeListeningIfNeeded();
    void scheduleRmsTick();
    void watchInputDevices();
    void inputDevicesChanged();
    void followDefaultInput(quint64 generation);
    void scheduleSilenceTick();
    void silenceTick();
    void finalizeTranscript(const QString &text);
    QCoro::Task<void> sendAndSpeak(QString transcript);
    QCoro::Task<std::optional<QString>> waitForAssistantText(QString sessionKey, QString sentText, double since);
    QCoro::Task<void> sleepFor(double seconds);
    bool isCurrent(quint64 generation) const { return generation == m_lifecycleGeneration && m_isEnabled; }
    bool shouldInterrupt(const QString &transcript, bool hasConfidence) const;
    void setPhase(TalkModePhase phase);
    void reportLevel(double level);
    void setProblem(const QString &problem);

    // Speech output.
    struct PlaybackInput
    {
        quint64 generation = 0;
        QString cleanedText;
        std::optional<TalkDirective> directive;
        std::optional<QString> apiKey;
        std::optional<QString> voiceId;
        std::optional<QString> language;
        double synthTimeoutSeconds = 20;
    };
    QCoro::Task<void> playAssistant(QString text);
    QCoro::Task<std::optional<PlaybackInput>> preparePlaybackInput(QString text);
    QCoro::Task<std::optional<QString>> resolveVoiceId(std::optional<QString> preferred, QString apiKey);
    // Throws on failure; returns normally when played, cut off or abandoned.
    QCoro::Task<void> playHostedVoice(PlaybackInput input, QString apiKey, QString voiceId);
    QCoro::Task<void> playSystemVoice(PlaybackInput input);
    TextToSpeechRequest makeRequest(const PlaybackInput &input, const std::optional<QString> &outputFormat,
        const std::optional<QString> &model) const;

    Dependencies m_deps;
    Logger m_logger;
    Logger m_ttsLogger;

    std::unique_ptr<SpeechRecognizer> m_recognizer;
    QString m_recognizerLocale;
    std::unique_ptr<AudioCaptureSource> m_capture;
    quint64 m_runId = 0;
    quint64 m_recognitionGeneration = 0;
    double m_latestRMS = 0;
    bool m_haveRMS = false;
    // Audio held back from the recognizer while the room is quiet (see feedRecognizer).
    QByteArray m_heldAudio;
    bool m_feedingRecognizer = false;
    double m_recognizerEnergyAt = 0;
    VoiceWakeClock::TimerId m_rmsTimer = 0;
    VoiceWakeClock::TimerId m_silenceTimer = 0;
    // The input the running recognition records from. Device changes are watched while talk
    // mode is on and followed once the start of the current switch-on has completed.
    std::optional<QString> m_inputDeviceUID;
    std::unique_ptr<QObject> m_inputWatch;
    VoiceWakeClock::TimerId m_inputChangeTimer = 0;
    quint64 m_startedGeneration = 0;

    TalkModePhase m_phase = TalkModePhase::idle;
    bool m_isEnabled = false;
    bool m_isPaused = false;
    bool m_turnRunning = false;
    quint64 m_lifecycleGeneration = 0;
    std::optional<double> m_lastHeard;
    double m_noiseFloorRMS = 0.0001;
    QString m_lastTranscript;
    std::optional<double> m_lastSpeechEnergyAt;

    std::optional<QString> m_defaultVoiceId;
    std::optional<QString> m_currentVoiceId;
    std::optional<QString> m_defaultModelId;
    std::optional<QString> m_currentModelId;
    bool m_voiceOverrideActive = false;
    bool m_modelOverrideActive = false;
    std::optional<QString> m_defaultOutputFormat;
    bool m_interruptOnSpeech = true;
    std::optional<double> m_lastInterruptedAtSeconds;
    std::map<QString, QString> m_voiceAliases;
    std::optional<QString> m_lastSpokenText;
    std::optional<QString> m_apiKey; // in memory only; never logged
    std::optional<QString> m_fallbackVoiceId;
    bool m_lastPlaybackWasPCM = false;
    double m_silenceWindow = 0.7;
    QString m_problem;
};

} // namespace vantrel
