// Talk mode's runtime: switching on and off, pausing, the configuration and the reply rule.
// Listening and barge-in, and the turns, live in TalkModeRuntime_*.cpp.
#include "TalkModeRuntime.h"
#include "TalkModeRuntimeText.h"

#include "VantrelKit/Async/Detached.h"

#include "Vantrel/Connection/GatewayConnection.h"

#include "VantrelChatUI/ChatEventRecords.h"
#include "VantrelChatUI/ChatMessageRecords.h"
#include "VantrelKit/Async/AsyncPromise.h"
#include "VantrelKit/Talk/TalkHistoryTimestamp.h"

#include <QPointer>

namespace vantrel {

using protocol::AnyCodable;

namespace {

QString orNone(const std::optional<QString> &value)
{
    return value && !value->isEmpty() ? *value : QStringLiteral("none");
}

QString textOf(const chat::VantrelChatMessage &message)
{
    QStringList parts;
    for (const auto &part : message.content) {
        if (part.text)
            parts << *part.text;
    }
    return parts.join(u'\n').trimmed();
}

GatewayConnection::Object talkConfigParams()
{
    GatewayConnection::Object params;
    params[QStringLiteral("includeSecrets")] = AnyCodable(true);
    return params;
}

} // namespace

TalkModeRuntime::TalkModeRuntime(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
    , m_logger(Logger::make(QStringLiteral("talk.runtime")))
    , m_ttsLogger(Logger::make(QStringLiteral("talk.tts")))
    , m_input(m_deps)
    , m_output(m_deps, *this)
{
    if (!m_deps.clock)
        m_deps.clock = VoiceWakeClock::system();
    connect(&m_input, &TalkSpeechInput::recognized, this, &TalkModeRuntime::handleRecognition);
    connect(&m_input, &TalkSpeechInput::levelMeasured, this, &TalkModeRuntime::noteAudioLevel);
    connect(&m_input, &TalkSpeechInput::problemFound, this, &TalkModeRuntime::setProblem);
    connect(&m_input, &TalkSpeechInput::inputStopped, this, &TalkModeRuntime::inputStopped);
}

TalkModeRuntime::Dependencies TalkModeRuntime::live(GatewayConnection *gateway,
    TalkSystemSpeechSynthesizer *systemVoice, PCMStreamingAudioPlaying *pcmPlayer, StreamingAudioPlaying *mp3Player)
{
    return TalkModeDependencies::live(gateway, systemVoice, pcmPlayer, mp3Player);
}

TalkModeRuntime::~TalkModeRuntime()
{
    // The input stops its recognition after this body: nothing it reports may reach us then.
    m_input.disconnect(this);
    m_deps.clock->cancel(m_silenceTimer);
    m_deps.clock->cancel(m_inputChangeTimer);
}

// ---- pure rules ----

std::optional<QString> TalkModeRuntime::replyAfter(
    const QList<AnyCodable> &entries, const QString &sentText, double sinceSeconds)
{
    QList<chat::VantrelChatMessage> messages;
    for (const AnyCodable &entry : entries) {
        if (auto message = chat::VantrelChatMessage::fromJson(entry))
            messages.append(std::move(*message));
    }
    // The turn's own message on the gateway's timeline, newest first.
    const QString sent = sentText.trimmed();
    qsizetype anchor = -1;
    for (qsizetype i = messages.size() - 1; i >= 0; --i) {
        if (messages[i].role == u"user" && textOf(messages[i]) == sent) {
            anchor = i;
            break;
        }
    }
    if (anchor >= 0) {
        for (qsizetype i = anchor + 1; i < messages.size(); ++i) {
            if (messages[i].role != u"assistant")
                continue;
            const QString text = textOf(messages[i]);
            if (!text.isEmpty())
                return text;
        }
        return std::nullopt;
    }
    // A gateway that rewrote the message: the newest assistant message stamped since the send.
    for (qsizetype i = messages.size() - 1; i >= 0; --i) {
        const auto &message = messages[i];
        if (message.role != u"assistant" || !message.timestamp
            || !TalkHistoryTimestamp::isAfter(*message.timestamp, sinceSeconds))
            continue;
        const QString text = textOf(message);
        if (text.isEmpty())
            return std::nullopt;
        return text;
    }
    return std::nullopt;
}

// ---- switching ----

QCoro::Task<void> TalkModeRuntime::setEnabled(bool enabled)
{
    if (enabled == m_isEnabled)
        co_return;
    m_isEnabled = enabled;
    ++m_lifecycleGeneration;
    if (enabled)
        co_await start();
    else
        stop();
}

QCoro::Task<void> TalkModeRuntime::start()
{
    const quint64 generation = m_lifecycleGeneration;
    if (m_deps.supported && !m_deps.supported()) {
        m_logger.warning(QStringLiteral("talk runtime not starting: no speech recognition model installed"));
        setProblem(noModelProblem());
        co_return;
    }
    // Linux asks no permission for the microphone: the check finds an input device or none.
    if (m_deps.permissionsGranted && !m_deps.permissionsGranted()) {
        m_logger.debug(QStringLiteral("talk runtime not starting: no usable audio input device"));
        setProblem(noInputDeviceProblem());
        co_return;
    }
    watchInputDevices();
    QPointer<TalkModeRuntime> self(this);
    co_await reloadConfig();
    if (!self || !isCurrent(generation))
        co_return;
    // From here on a device change moves listening; before, this start picks the default.
    m_startedGeneration = generation;
    if (m_isPaused) {
        m_phase = TalkModePhase::idle;
        reportLevel(0);
        if (m_deps.updatePhase)
            m_deps.updatePhase(TalkModePhase::idle);
        co_return;
    }
    scheduleSilenceTick();
    if (!m_input.startRecognition()) {
        setPhase(TalkModePhase::idle);
        co_return;
    }
    setPhase(TalkModePhase::listening);
}

void TalkModeRuntime::stop()
{
    m_deps.clock->cancel(m_silenceTimer);
    m_silenceTimer = 0;
    m_deps.clock->cancel(m_inputChangeTimer);
    m_inputChangeTimer = 0;
    m_inputWatch.reset();
    runDetached(stopSpeaking(TalkStopReason::manual), QStringLiteral("Talk mode: stop speaking"));
    m_lastTranscript.clear();
    m_lastHeard.reset();
    m_lastSpeechEnergyAt.reset();
    m_phase = TalkModePhase::idle;
    m_input.stopRecognition();
    reportLevel(0);
    setProblem(QString());
    if (m_deps.updatePhase)
        m_deps.updatePhase(TalkModePhase::idle);
}

QCoro::Task<void> TalkModeRuntime::setPaused(bool paused)
{
    if (paused == m_isPaused)
        co_return;
    m_isPaused = paused;
    reportLevel(0);
    if (!m_isEnabled)
        co_return;
    if (paused) {
        m_lastTranscript.clear();
        m_lastHeard.reset();
        m_lastSpeechEnergyAt.reset();
        m_input.stopRecognition();
        co_return;
    }
    if (m_phase != TalkModePhase::idle && m_phase != TalkModePhase::listening)
        co_return;
    scheduleSilenceTick();
    if (!m_input.startRecognition()) {
        setPhase(TalkModePhase::idle);
        co_return;
    }
    setPhase(TalkModePhase::listening);
}

void TalkModeRuntime::setPhase(TalkModePhase phase)
{
    m_phase = phase;
    if (m_deps.updatePhase)
        m_deps.updatePhase(phase);
}

void TalkModeRuntime::setProblem(const QString &problem)
{
    if (problem == m_problem)
        return;
    m_problem = problem;
    if (m_deps.reportProblem)
        m_deps.reportProblem(problem);
}

void TalkModeRuntime::reportLevel(double level)
{
    if (m_deps.updateLevel)
        m_deps.updateLevel(level);
}

QCoro::Task<void> TalkModeRuntime::sleepFor(double seconds)
{
    auto promise = AsyncPromise<bool>::create();
    m_deps.clock->after(seconds, this, [promise] { promise->resolve(true); });
    co_await promise->wait();
}

// ---- configuration ----

QCoro::Task<TalkModeGatewayConfigState> TalkModeRuntime::fetchTalkConfig()
{
    const auto environment
        = m_deps.environment ? m_deps.environment() : TalkModeGatewayConfigParser::Environment::fromProcess();
    QPointer<TalkModeRuntime> self(this);
    std::optional<ConfigSnapshot> snapshot;
    std::optional<GatewayConnection::Object> params = talkConfigParams();
    const std::optional<double> timeoutMs = 8000.0;
    if (m_deps.gateway) {
        try {
            const QByteArray data
                = co_await m_deps.gateway->request(QStringLiteral("talk.config"), std::move(params), timeoutMs);
            protocol::DecodingError error;
            snapshot = protocol::decodeJson<ConfigSnapshot>(data, &error);
        } catch (...) {
            snapshot.reset();
        }
    }
    if (!self)
        co_return TalkModeGatewayConfigParser::fallback(environment);
    co_return applyFetchedConfig(snapshot, environment);
}

TalkModeGatewayConfigState TalkModeRuntime::applyFetchedConfig(
    const std::optional<ConfigSnapshot> &snapshot, const TalkModeGatewayConfigParser::Environment &environment)
{
    if (!snapshot)
        return TalkModeGatewayConfigParser::fallback(environment);
    const QString provider = QString::fromLatin1(TalkModeGatewayConfigParser::defaultProvider);
    auto state = TalkModeGatewayConfigParser::parse(*snapshot, provider,
        QString::fromLatin1(TalkModeGatewayConfigParser::defaultModelId),
        TalkModeGatewayConfigParser::defaultSilenceTimeoutMs, environment);
    if (state.missingResolvedPayload)
        m_ttsLogger.info(QStringLiteral("talk config ignored: normalized payload missing talk.resolved"));
    if (m_deps.setSeamColor)
        m_deps.setSeamColor(state.seamColorHex);
    if (state.activeProvider == provider) {
        if (state.normalizedPayload)
            m_ttsLogger.info(QStringLiteral("talk config provider from talk.resolved"));
    } else {
        m_ttsLogger.info(QStringLiteral("talk provider ") + state.activeProvider
            + QStringLiteral(" unsupported; using system voice"));
    }
    return state;
}

QCoro::Task<void> TalkModeRuntime::reloadConfig()
{
    QPointer<TalkModeRuntime> self(this);
    const TalkModeGatewayConfigState config = co_await fetchTalkConfig();
    if (!self)
        co_return;
    m_output.applyConfig(config);
    m_interruptOnSpeech = config.interruptOnSpeech;
    m_silenceWindow = double(config.silenceTimeoutMs) / 1000.0;
    const bool hasKey = config.apiKey && !config.apiKey->isEmpty();
    m_logger.info(QStringLiteral("talk config voiceId=") + orNone(config.voiceId) + QStringLiteral(" modelId=")
        + orNone(config.modelId) + QStringLiteral(" apiKey=") + TalkModeRuntimeText::boolText(hasKey)
        + QStringLiteral(" interrupt=") + TalkModeRuntimeText::boolText(config.interruptOnSpeech)
        + QStringLiteral(" silenceTimeoutMs=") + QString::number(config.silenceTimeoutMs));
}

} // namespace vantrel
