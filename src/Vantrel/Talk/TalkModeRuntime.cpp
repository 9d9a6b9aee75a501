// Talk mode's runtime: its dependencies, switching on and off, pausing, and the configuration.
// Listening, turns and speaking live in TalkModeRuntime_*.cpp.
#include "TalkModeRuntime.h"
#include "TalkModeRuntimeText.h"

#include "VantrelKit/Async/Detached.h"

#include "Vantrel/Connection/GatewayConnection.h"
#include "Vantrel/Platform/AudioInputDeviceObserver.h"
#include "Vantrel/Platform/ElevenLabsClient.h"
#include "Vantrel/Platform/PocketSphinxRecognizer.h"
#include "Vantrel/Platform/ProcessInfoSupport.h"
#include "Vantrel/Platform/QtAudioCaptureSource.h"
#include "Vantrel/Platform/SpeechLocale.h"

#include "VantrelChatUI/ChatEventRecords.h"
#include "VantrelChatUI/ChatMessageRecords.h"
#include "VantrelKit/Async/AsyncPromise.h"
#include "VantrelKit/Talk/TalkHistoryTimestamp.h"
#include "VantrelKit/Talk/TalkSystemSpeechSynthesizer.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <cmath>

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

// Qt Multimedia's device notification, and a look at the inputs once a second: Qt 6.4's
// GStreamer backend keeps its device list current without emitting audioInputsChanged, and
// learns of another default input only when the old one goes away.
class InputDeviceWatch final : public QObject
{
public:
    explicit InputDeviceWatch(std::function<void()> onChange)
        : m_onChange(std::move(onChange))
    {
        m_last = snapshot();
        connect(&m_devices, &QMediaDevices::audioInputsChanged, this, [this] {
            m_last = snapshot();
            m_onChange();
        });
        m_poll.setInterval(1000);
        connect(&m_poll, &QTimer::timeout, this, [this] {
            QStringList now = snapshot();
            if (now == m_last)
                return;
            m_last = std::move(now);
            m_onChange();
        });
        m_poll.start();
    }

private:
    // The default input's id first, then every input's.
    static QStringList snapshot()
    {
        QStringList ids { QString::fromUtf8(QMediaDevices::defaultAudioInput().id()) };
        const auto inputs = QMediaDevices::audioInputs();
        for (const QAudioDevice &device : inputs)
            ids << QString::fromUtf8(device.id());
        return ids;
    }

    std::function<void()> m_onChange;
    QMediaDevices m_devices;
    QTimer m_poll;
    QStringList m_last;
};

} // namespace

TalkModeRuntime::Dependencies TalkModeRuntime::live(GatewayConnection *gateway,
    TalkSystemSpeechSynthesizer *systemVoice, PCMStreamingAudioPlaying *pcmPlayer, StreamingAudioPlaying *mp3Player)
{
    Dependencies deps;
    // A model is installed; whether it suits the chosen language is the recognizer's to say.
    deps.supported = [] { return voiceWakeSupported(); };
    deps.permissionsGranted = [] { return true; };
    deps.makeRecognizer = [](const QString &locale) -> std::unique_ptr<SpeechRecognizer> {
        // No language chosen: the system's, as the voice wake tester does; English under C.
        const auto model = PocketSphinxRecognizer::modelForLocale(SpeechLocale::resolve(locale));
        if (!model)
            return nullptr;
        return std::make_unique<PocketSphinxRecognizer>(*model);
    };
    deps.makeCaptureSource = [] { return std::make_unique<QtAudioCaptureSource>(); };
    deps.defaultInputDeviceUID = [] { return AudioInputDeviceObserver::defaultInputDeviceUID(); };
    deps.aliveInputDeviceUIDs = [] { return AudioInputDeviceObserver::aliveInputDeviceUIDs(); };
    deps.watchInputDevices = [](std::function<void()> onChange) -> std::unique_ptr<QObject> {
        return std::make_unique<InputDeviceWatch>(std::move(onChange));
    };
    deps.clock = VoiceWakeClock::system();
    deps.gateway = gateway;
    deps.environment = [] { return TalkModeGatewayConfigParser::Environment::fromProcess(); };
    // One network manager for every reply's client, so connections to the service are reused;
    // it goes with the runtime's dependencies, after the clients and their streams.
    auto speechNetwork = std::make_shared<QNetworkAccessManager>();
    deps.makeSpeechClient = [speechNetwork](const QString &apiKey) -> std::unique_ptr<TextToSpeechClient> {
        ElevenLabsClient::Options options;
        options.baseUrl = ElevenLabsClient::configuredBaseUrl();
        return std::make_unique<ElevenLabsClient>(apiKey, options, speechNetwork.get());
    };
    deps.pcmPlayer = pcmPlayer;
    deps.mp3Player = mp3Player;
    deps.systemVoice = systemVoice;
    return deps;
}

TalkModeRuntime::TalkModeRuntime(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
    , m_logger(Logger::make(QStringLiteral("talk.runtime")))
    , m_ttsLogger(Logger::make(QStringLiteral("talk.tts")))
{
    if (!m_deps.clock)
        m_deps.clock = VoiceWakeClock::system();
}

TalkModeRuntime::~TalkModeRuntime()
{
    m_deps.clock->cancel(m_silenceTimer);
    m_deps.clock->cancel(m_rmsTimer);
    m_deps.clock->cancel(m_inputChangeTimer);
    if (m_recognizer && m_runId)
        m_recognizer->cancelRun(m_runId);
    if (m_capture)
        m_capture->stop();
}

// ---- pure rules ----

bool TalkModeRuntime::hasConfidentSegment(const QList<SpeechWordSegment> &segments)
{
    return std::any_of(segments.begin(), segments.end(),
        [](const SpeechWordSegment &segment) { return segment.confidence > confidenceThreshold; });
}

std::optional<double> TalkModeRuntime::rmsLevel(const QByteArray &pcm)
{
    const qsizetype samples = pcm.size() / 2;
    if (samples == 0)
        return std::nullopt;
    double sum = 0;
    const auto *data = reinterpret_cast<const uchar *>(pcm.constData());
    for (qsizetype i = 0; i < samples; ++i) {
        const double value = double(qFromLittleEndian<qint16>(data + i * 2)) / 32768.0;
        sum += value * value;
    }
    return std::sqrt(sum / double(samples));
}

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

std::optional<QString> TalkModeRuntime::resolveVoiceAlias(
    const std::optional<QString> &value, const std::map<QString, QString> &aliases)
{
    const QString trimmed = value.value_or(QString()).trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    if (const auto it = aliases.find(trimmed.toLower()); it != aliases.end())
        return it->second;
    for (const auto &[alias, id] : aliases) {
        if (id.compare(trimmed, Qt::CaseInsensitive) == 0)
            return trimmed;
    }
    if (trimmed.size() >= 10 && std::all_of(trimmed.begin(), trimmed.end(), [](QChar c) {
            return c.isLetterOrNumber() || c == u'-' || c == u'_';
        }))
        return trimmed;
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
    if (!startRecognition()) {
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
    stopRecognition();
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
        stopRecognition();
        co_return;
    }
    if (m_phase != TalkModePhase::idle && m_phase != TalkModePhase::listening)
        co_return;
    scheduleSilenceTick();
    if (!startRecognition()) {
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
    m_defaultVoiceId = config.voiceId;
    m_voiceAliases = config.voiceAliases;
    if (!m_voiceOverrideActive)
        m_currentVoiceId = config.voiceId;
    m_defaultModelId = config.modelId;
    if (!m_modelOverrideActive)
        m_currentModelId = config.modelId;
    m_defaultOutputFormat = config.outputFormat;
    m_interruptOnSpeech = config.interruptOnSpeech;
    m_silenceWindow = double(config.silenceTimeoutMs) / 1000.0;
    m_apiKey = config.apiKey;
    const bool hasKey = config.apiKey && !config.apiKey->isEmpty();
    m_logger.info(QStringLiteral("talk config voiceId=") + orNone(config.voiceId) + QStringLiteral(" modelId=")
        + orNone(config.modelId) + QStringLiteral(" apiKey=") + TalkModeRuntimeText::boolText(hasKey)
        + QStringLiteral(" interrupt=") + TalkModeRuntimeText::boolText(config.interruptOnSpeech)
        + QStringLiteral(" silenceTimeoutMs=") + QString::number(config.silenceTimeoutMs));
}

} // namespace vantrel
