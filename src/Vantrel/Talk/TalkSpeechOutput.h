#pragma once
// Talk mode's voice: turns one assistant reply into speech (the hosted speech service with the
// reply's directive, retrying as MP3 when PCM playback fails, else the system voice) and stops
// it when cut short. It keeps the voice and model choices, the service key and the voice the
// account offers first; the turn, the phase and listening for barge-in stay with the session,
// which it reaches through `Session`.
//
// Main thread only. The speech service's key is never logged.

#include "TalkModeDependencies.h"

#include "VantrelKit/Logging/Logger.h"
#include "VantrelKit/Talk/TalkDirective.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <map>
#include <optional>

namespace vantrel {

class TalkSpeechOutput : public QObject
{
    Q_OBJECT
public:
    // What speaking needs from the talk session around it.
    class Session
    {
    public:
        virtual ~Session() = default;
        // The session that `generation` names is still on.
        virtual bool isCurrent(quint64 generation) const = 0;
        virtual quint64 lifecycleGeneration() const = 0;
        virtual TalkModePhase phase() const = 0;
        virtual void setPhase(TalkModePhase phase) = 0;
        virtual bool interruptsOnSpeech() const = 0;
        virtual bool isPaused() const = 0;
        // Opens the microphone so the user can talk over the reply.
        virtual void listenForBargeIn() = 0;
        virtual void noteInterruptedAt(double seconds) = 0;
    };

    // `deps` and `session` outlive this object (the runtime owns it and is the session).
    TalkSpeechOutput(TalkModeDependencies &deps, Session &session, QObject *parent = nullptr);

    // Speaks one reply; returns when it has been spoken, cut off or abandoned.
    QCoro::Task<void> playAssistant(QString text);
    // Stops every player; where the reply was cut off, when that is known.
    std::optional<double> stopPlayback();

    // The voice settings of the gateway's talk configuration (a directive's lasting choice stays).
    void applyConfig(const TalkModeGatewayConfigState &config);

    std::optional<QString> currentVoiceId() const { return m_currentVoiceId; }
    std::optional<QString> currentModelId() const { return m_currentModelId; }
    std::optional<QString> fallbackVoiceId() const { return m_fallbackVoiceId; }
    // The text of the reply last handed to a voice (the user's echo of it is no barge-in).
    const std::optional<QString> &lastSpokenText() const { return m_lastSpokenText; }

    // The voice id an alias, an alias's id, or a raw id (10+ letters, digits, "-", "_") names.
    static std::optional<QString> resolveVoiceAlias(
        const std::optional<QString> &value, const std::map<QString, QString> &aliases);

private:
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
    QCoro::Task<std::optional<PlaybackInput>> preparePlaybackInput(QString text);
    QCoro::Task<std::optional<QString>> resolveVoiceId(std::optional<QString> preferred, QString apiKey);
    // Throws on failure; returns normally when played, cut off or abandoned.
    QCoro::Task<void> playHostedVoice(PlaybackInput input, QString apiKey, QString voiceId);
    QCoro::Task<void> playSystemVoice(PlaybackInput input);
    TextToSpeechRequest makeRequest(const PlaybackInput &input, const std::optional<QString> &outputFormat,
        const std::optional<QString> &model) const;

    TalkModeDependencies &m_deps;
    Session &m_session;
    Logger m_logger;
    Logger m_ttsLogger;

    std::optional<QString> m_defaultVoiceId;
    std::optional<QString> m_currentVoiceId;
    std::optional<QString> m_defaultModelId;
    std::optional<QString> m_currentModelId;
    bool m_voiceOverrideActive = false;
    bool m_modelOverrideActive = false;
    std::optional<QString> m_defaultOutputFormat;
    std::map<QString, QString> m_voiceAliases;
    std::optional<QString> m_lastSpokenText;
    std::optional<QString> m_apiKey; // in memory only; never logged
    std::optional<QString> m_fallbackVoiceId;
    bool m_lastPlaybackWasPCM = false;
};

} // namespace vantrel
