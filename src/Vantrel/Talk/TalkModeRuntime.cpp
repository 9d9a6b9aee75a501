#include "TalkModeRuntime.h"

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
#include "VantrelKit/Async/Detached.h"
#include "VantrelKit/Talk/TalkDirectiveParser.h"
#include "VantrelKit/Talk/TalkHistoryTimestamp.h"
#include "VantrelKit/Talk/TalkPromptBuilder.h"
#include "VantrelKit/Talk/TalkSpeechError.h"
#include "VantrelKit/Talk/TalkSystemSpeechSynthesizer.h"

#include <QAudioDevice>
#include <QDateTime>
#include <QLocale>
#include <QMediaDevices>
#include <QPointer>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QUuid>
#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace vantrel {

using protocol::AnyCodable;

namespace {

// User-perceived characters.
qsizetype characterCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString orNone(const std::optional<QString> &value)
{
    return value && !value->isEmpty() ? *value : QStringLiteral("none");
}

std::optional<QString> trimmedOrNone(const std::optional<QString> &value)
{
    if (!value)
        return std::nullopt;
    const QString trimmed = value->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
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

QString errorText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const TextToSpeechError &e) {
        return e.message();
    } catch (const TalkSpeechError &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

GatewayConnection::Object talkConfigParams()
{
    GatewayConnection::Object params;
    params[QStringLiteral("includeSecrets")] = AnyCodable(true);
    return params;
}

bool isSpeechCancellation(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const TalkSpeechError &e) {
        return e.kind() == TalkSpeechError::Kind::canceled;
    } catch (...) {
        return false;
    }
}

class PlaybackFailed : public std::runtime_error
{
public:
    PlaybackFailed()
        : std::runtime_error("audio playback failed")
    {
    }
};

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
    deps.makeSpeechClient = [](const QString &apiKey) -> std::unique_ptr<TextToSpeechClient> {
        ElevenLabsClient::Options options;
        options.baseUrl = ElevenLabsClient::configuredBaseUrl();
        return std::make_unique<ElevenLabsClient>(apiKey, options);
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
        setProblem(QStringLiteral("Talk Mode can't listen: no speech recognition model is installed."));
        co_return;
    }
    if (m_deps.permissionsGranted && !m_deps.permissionsGranted()) {
        m_logger.debug(QStringLiteral("talk runtime not starting: permissions missing"));
        setProblem(QStringLiteral("Talk Mode can't listen: microphone or speech permission denied."));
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
        + orNone(config.modelId) + QStringLiteral(" apiKey=") + boolText(hasKey) + QStringLiteral(" interrupt=")
        + boolText(config.interruptOnSpeech) + QStringLiteral(" silenceTimeoutMs=")
        + QString::number(config.silenceTimeoutMs));
}

// ---- recognition ----

bool TalkModeRuntime::startRecognition()
{
    stopRecognition();
    ++m_recognitionGeneration;
    const QString locale = m_deps.localeID ? m_deps.localeID() : QString();
    if (!m_recognizer || m_recognizerLocale != locale) {
        m_recognizer.reset();
        if (m_deps.makeRecognizer)
            m_recognizer = m_deps.makeRecognizer(locale);
        m_recognizerLocale = locale;
        if (m_recognizer) {
            auto onResult = [this](const SpeechRecognitionResult &result) {
                if (result.runId == 0 || result.runId != m_runId)
                    return;
                handleRecognition({ result.text, hasConfidentSegment(result.segments), result.isFinal, std::nullopt,
                    m_recognitionGeneration });
            };
            connect(m_recognizer.get(), &SpeechRecognizer::partialResult, this, onResult);
            connect(m_recognizer.get(), &SpeechRecognizer::finalResult, this, onResult);
            connect(m_recognizer.get(), &SpeechRecognizer::runFailed, this,
                [this](quint64 runId, const SpeechRecognitionError &error) {
                    if (runId == 0 || runId != m_runId)
                        return;
                    handleRecognition({ std::nullopt, false, false, error.message, m_recognitionGeneration });
                });
        }
    }
    // The words the voice settings use for the same faults.
    const QString noInput = QStringLiteral("Talk Mode can't listen: no usable audio input device available.");
    if (!m_recognizer || !m_recognizer->isAvailable()) {
        m_logger.error(QStringLiteral("talk recognizer unavailable"));
        setProblem(QStringLiteral("Talk Mode can't listen: no speech recognition model for %1 is installed.")
                       .arg(SpeechLocale::displayName(SpeechLocale::resolve(locale))));
        return false;
    }
    const auto device = m_deps.defaultInputDeviceUID ? m_deps.defaultInputDeviceUID() : std::nullopt;
    if (!device || !m_deps.aliveInputDeviceUIDs || !m_deps.aliveInputDeviceUIDs().contains(*device)) {
        m_logger.error(QStringLiteral("talk mode: no usable audio input device"));
        setProblem(noInput);
        return false;
    }
    m_inputDeviceUID = device;
    m_capture = m_deps.makeCaptureSource ? m_deps.makeCaptureSource() : nullptr;
    if (!m_capture) {
        m_logger.error(QStringLiteral("talk mode: no usable audio input device"));
        setProblem(noInput);
        return false;
    }
    connect(m_capture.get(), &AudioCaptureSource::audioAvailable, this, [this](const QByteArray &pcm) {
        if (!m_runId || !m_recognizer)
            return;
        const auto rms = rmsLevel(pcm);
        if (rms) {
            m_latestRMS = *rms;
            m_haveRMS = true;
        }
        feedRecognizer(pcm, rms.value_or(0));
    });
    connect(m_capture.get(), &AudioCaptureSource::interrupted, this, [this](const QString &reason) {
        m_logger.error(QStringLiteral("talk audio input stopped: ") + reason);
        setProblem(QStringLiteral("Talk Mode stopped listening: ") + reason);
        stopRecognition();
        if (m_phase == TalkModePhase::listening)
            setPhase(TalkModePhase::idle);
    });
    SpeechRunOptions options;
    options.reportPartialResults = true;
    options.silenceLimitFrames = 0;
    m_heldAudio.clear();
    m_feedingRecognizer = false;
    m_runId = m_recognizer->startRun(options);
    QString error;
    if (!m_capture->start(&error)) {
        m_logger.error(QStringLiteral("talk audio engine start failed: ") + error);
        setProblem(error.isEmpty() ? noInput : QStringLiteral("Talk Mode can't listen: ") + error);
        stopRecognition();
        return false;
    }
    setProblem(QString());
    m_haveRMS = false;
    scheduleRmsTick();
    return true;
}

void TalkModeRuntime::stopRecognition()
{
    ++m_recognitionGeneration;
    if (m_recognizer && m_runId)
        m_recognizer->cancelRun(m_runId);
    m_runId = 0;
    if (m_capture) {
        m_capture->disconnect(this);
        m_capture->stop();
        m_capture.release()->deleteLater();
    }
    m_deps.clock->cancel(m_rmsTimer);
    m_rmsTimer = 0;
}

void TalkModeRuntime::scheduleRmsTick()
{
    m_deps.clock->cancel(m_rmsTimer);
    m_rmsTimer = m_deps.clock->after(rmsTickSeconds, this, [this] {
        m_rmsTimer = 0;
        if (!m_runId)
            return;
        if (m_haveRMS)
            noteAudioLevel(m_latestRMS);
        scheduleRmsTick();
    });
}

void TalkModeRuntime::watchInputDevices()
{
    if (m_inputWatch || !m_deps.watchInputDevices)
        return;
    QPointer<TalkModeRuntime> self(this);
    m_inputWatch = m_deps.watchInputDevices([self] {
        if (self)
            self->inputDevicesChanged();
    });
}

void TalkModeRuntime::inputDevicesChanged()
{
    // While a start is under way it picks the default input itself.
    if (!m_isEnabled || m_startedGeneration != m_lifecycleGeneration)
        return;
    const quint64 generation = m_lifecycleGeneration;
    m_deps.clock->cancel(m_inputChangeTimer);
    m_inputChangeTimer = m_deps.clock->after(inputChangeSettleSeconds, this, [this, generation] {
        m_inputChangeTimer = 0;
        followDefaultInput(generation);
    });
}

// Listening moves to the default input when that changed, and starts when a missing or failed
// input kept it from starting. A turn under way, or a pause, restarts listening when it ends.
void TalkModeRuntime::followDefaultInput(quint64 generation)
{
    if (!isCurrent(generation) || m_isPaused || m_turnRunning)
        return;
    if (m_phase != TalkModePhase::idle && m_phase != TalkModePhase::listening)
        return;
    const auto device = m_deps.defaultInputDeviceUID ? m_deps.defaultInputDeviceUID() : std::nullopt;
    const bool usable = device && m_deps.aliveInputDeviceUIDs && m_deps.aliveInputDeviceUIDs().contains(*device);
    if (usable && isRecognizing() && m_inputDeviceUID == device)
        return;
    m_logger.info(QStringLiteral("talk input changed device=") + device.value_or(QStringLiteral("none")));
    if (!startRecognition()) {
        if (m_phase != TalkModePhase::idle)
            setPhase(TalkModePhase::idle);
        return;
    }
    startListening();
}

// The recognizer gets the audio from shortly before speech energy (the same threshold as the
// level and the silence window use) until the room has been quiet for a while; quiet audio is
// held back, the last moments of it kept for when speech starts. Word times then count from
// the audio the recognizer heard, which talk mode does not use.
void TalkModeRuntime::feedRecognizer(const QByteArray &pcm, double rms)
{
    const quint64 runId = m_runId;
    const double now = m_deps.clock->now();
    if (rms >= std::max(m_noiseFloorRMS * speechBoostFactor, minSpeechRMS)) {
        m_recognizerEnergyAt = now;
        if (!m_feedingRecognizer) {
            m_feedingRecognizer = true;
            const QByteArray held = std::exchange(m_heldAudio, {});
            if (!held.isEmpty())
                m_recognizer->appendAudio(runId, held);
            // A result handled while the held audio was decoded may have ended this run.
            if (runId != m_runId || !m_recognizer)
                return;
        }
    } else if (m_feedingRecognizer && now - m_recognizerEnergyAt > recognizerQuietSeconds) {
        m_feedingRecognizer = false;
    }
    if (m_feedingRecognizer) {
        m_recognizer->appendAudio(runId, pcm);
        return;
    }
    m_heldAudio += pcm;
    const qsizetype keep = qsizetype(recognizerPreRollSeconds * SpeechRecognizer::sampleRate) * 2;
    if (m_heldAudio.size() > keep)
        m_heldAudio.remove(0, m_heldAudio.size() - keep);
}

void TalkModeRuntime::noteAudioLevel(double rms)
{
    if (m_phase != TalkModePhase::listening && m_phase != TalkModePhase::speaking)
        return;
    const double alpha = rms < m_noiseFloorRMS ? 0.08 : 0.01;
    m_noiseFloorRMS = std::max(1e-7, m_noiseFloorRMS + (rms - m_noiseFloorRMS) * alpha);
    const double threshold = std::max(m_noiseFloorRMS * speechBoostFactor, minSpeechRMS);
    if (rms >= threshold) {
        const double now = m_deps.clock->now();
        m_lastHeard = now;
        m_lastSpeechEnergyAt = now;
    }
    if (m_phase == TalkModePhase::listening)
        reportLevel(std::clamp(rms / threshold, 0.0, 1.0));
}

void TalkModeRuntime::handleRecognition(const RecognitionUpdate &update)
{
    if (update.generation != m_recognitionGeneration || m_isPaused)
        return;
    if (update.errorDescription)
        m_logger.debug(QStringLiteral("talk recognition error: ") + *update.errorDescription);
    if (!update.transcript)
        return;
    const QString trimmed = update.transcript->trimmed();
    switch (m_phase) {
    case TalkModePhase::listening:
        if (!trimmed.isEmpty()) {
            m_lastTranscript = trimmed;
            m_lastHeard = m_deps.clock->now();
        }
        if (update.isFinal)
            m_lastTranscript = trimmed;
        break;
    case TalkModePhase::speaking:
        if (m_interruptOnSpeech && shouldInterrupt(trimmed, update.hasConfidence)) {
            runDetached(stopSpeaking(TalkStopReason::speech), QStringLiteral("Talk mode: barge-in"));
            m_lastTranscript.clear();
            m_lastHeard.reset();
            startListening();
        }
        break;
    case TalkModePhase::idle:
    case TalkModePhase::thinking:
        break;
    }
}

bool TalkModeRuntime::shouldInterrupt(const QString &transcript, bool hasConfidence) const
{
    const QString trimmed = transcript.trimmed();
    if (trimmed.size() < 3)
        return false;
    if (m_lastSpokenText && !m_lastSpokenText->isEmpty() && m_lastSpokenText->toLower().contains(trimmed.toLower()))
        return false;
    if (m_lastSpeechEnergyAt && m_deps.clock->now() - *m_lastSpeechEnergyAt > bargeInEnergyWindow)
        return false;
    return hasConfidence;
}

// ---- the turn loop ----

void TalkModeRuntime::scheduleSilenceTick()
{
    m_deps.clock->cancel(m_silenceTimer);
    m_silenceTimer = m_deps.clock->after(silenceTickSeconds, this, [this] {
        m_silenceTimer = 0;
        if (!m_isEnabled)
            return;
        silenceTick();
        if (m_isEnabled && !m_silenceTimer)
            scheduleSilenceTick();
    });
}

void TalkModeRuntime::silenceTick()
{
    if (m_turnRunning || m_isPaused || m_phase != TalkModePhase::listening)
        return;
    const QString text = m_lastTranscript.trimmed();
    if (text.isEmpty() || !m_lastHeard || m_deps.clock->now() - *m_lastHeard < m_silenceWindow)
        return;
    finalizeTranscript(text);
}

void TalkModeRuntime::startListening()
{
    m_lastTranscript.clear();
    m_lastHeard.reset();
    setPhase(TalkModePhase::listening);
    reportLevel(0);
}

void TalkModeRuntime::resumeListeningIfNeeded()
{
    if (m_isPaused) {
        m_lastTranscript.clear();
        m_lastHeard.reset();
        m_lastSpeechEnergyAt.reset();
        reportLevel(0);
        // Idle, so that resuming opens the microphone again.
        if (m_phase != TalkModePhase::idle)
            setPhase(TalkModePhase::idle);
        return;
    }
    if (!startRecognition()) {
        setPhase(TalkModePhase::idle);
        return;
    }
    startListening();
}

void TalkModeRuntime::finalizeTranscript(const QString &text)
{
    m_lastTranscript.clear();
    m_lastHeard.reset();
    setPhase(TalkModePhase::thinking);
    stopRecognition();
    m_turnRunning = true;
    QPointer<TalkModeRuntime> self(this);
    runDetached(
        [](QPointer<TalkModeRuntime> runtime, QString transcript) -> QCoro::Task<void> {
            co_await runtime->sendAndSpeak(std::move(transcript));
            if (!runtime)
                co_return;
            runtime->m_turnRunning = false;
            Q_EMIT runtime->turnFinished();
        }(self, text),
        QStringLiteral("Talk mode: turn"));
}

QCoro::Task<void> TalkModeRuntime::sendAndSpeak(QString transcript)
{
    QPointer<TalkModeRuntime> self(this);
    const quint64 generation = m_lifecycleGeneration;
    co_await reloadConfig();
    if (!self || !isCurrent(generation))
        co_return;
    const std::optional<double> interruptedAt = std::exchange(m_lastInterruptedAtSeconds, std::nullopt);
    const QString prompt = TalkPromptBuilder::build(transcript, interruptedAt, true);

    std::optional<QString> sessionKey = m_deps.visibleSession.sessionKey();
    if (!sessionKey || sessionKey->trimmed().isEmpty()) {
        QString mainKey;
        try {
            mainKey = co_await m_deps.gateway->mainSessionKey(15000);
        } catch (...) {
            mainKey.clear();
        }
        if (!self)
            co_return;
        sessionKey = mainKey.isEmpty() ? QStringLiteral("main") : mainKey;
    }
    const QString key = *sessionKey;
    const QString runId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const double since = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    m_logger.info(QStringLiteral("talk send start runId=") + runId + QStringLiteral(" session=") + key
        + QStringLiteral(" chars=") + QString::number(characterCount(prompt)));

    std::optional<chat::VantrelChatSendResponse> response;
    QString sendError;
    try {
        response = co_await m_deps.gateway->chatSend(key, prompt, QStringLiteral("low"), runId, {}, 30000);
    } catch (const std::exception &e) {
        sendError = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    if (!response) {
        m_logger.error(QStringLiteral("talk chat.send failed: ") + sendError);
        if (isCurrent(generation))
            resumeListeningIfNeeded();
        co_return;
    }
    if (!isCurrent(generation))
        co_return;
    m_logger.info(QStringLiteral("talk chat.send ok runId=") + response->runId + QStringLiteral(" session=") + key);

    const std::optional<QString> reply = co_await waitForAssistantText(key, prompt, since);
    if (!self)
        co_return;
    if (reply) {
        if (!isCurrent(generation))
            co_return;
        m_logger.info(QStringLiteral("talk assistant text len=") + QString::number(characterCount(*reply)));
        co_await playAssistant(*reply);
        if (!self || !isCurrent(generation))
            co_return;
        resumeListeningIfNeeded();
        co_return;
    }
    m_logger.warning(QStringLiteral("talk assistant text missing after timeout"));
    if (!isCurrent(generation))
        co_return;
    resumeListeningIfNeeded();
}

QCoro::Task<std::optional<QString>> TalkModeRuntime::waitForAssistantText(
    QString sessionKey, QString sentText, double since)
{
    QPointer<TalkModeRuntime> self(this);
    const quint64 generation = m_lifecycleGeneration;
    const double deadline = m_deps.clock->now() + m_deps.replyTimeoutSeconds;
    while (self && m_deps.clock->now() < deadline && isCurrent(generation)) {
        std::optional<chat::VantrelChatHistoryPayload> history;
        QString failure;
        try {
            history = co_await m_deps.gateway->chatHistory(sessionKey, std::nullopt, std::nullopt);
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());
        }
        if (!self)
            co_return std::nullopt;
        if (!history) {
            m_logger.error(QStringLiteral("talk history fetch failed: ") + failure);
        } else {
            const auto text = replyAfter(history->messages.value_or(QList<AnyCodable> {}), sentText, since);
            if (text)
                co_return text;
        }
        co_await sleepFor(replyPollSeconds);
    }
    co_return std::nullopt;
}

// ---- speech output ----

QCoro::Task<void> TalkModeRuntime::stopSpeaking(TalkStopReason reason)
{
    std::optional<double> interruptedAt;
    if (m_lastPlaybackWasPCM) {
        if (m_deps.pcmPlayer)
            interruptedAt = m_deps.pcmPlayer->stop();
        if (m_deps.mp3Player)
            m_deps.mp3Player->stop();
    } else {
        if (m_deps.mp3Player)
            interruptedAt = m_deps.mp3Player->stop();
        if (m_deps.pcmPlayer)
            m_deps.pcmPlayer->stop();
    }
    if (m_deps.systemVoice)
        m_deps.systemVoice->stop();
    if (m_phase != TalkModePhase::speaking)
        co_return;
    if (reason == TalkStopReason::speech && interruptedAt)
        m_lastInterruptedAtSeconds = interruptedAt;
    if (reason == TalkStopReason::manual)
        co_return;
    startListening();
}

QCoro::Task<void> TalkModeRuntime::playAssistant(QString text)
{
    QPointer<TalkModeRuntime> self(this);
    const std::optional<PlaybackInput> input = co_await preparePlaybackInput(text);
    if (!self || !input)
        co_return;
    std::exception_ptr failure;
    try {
        if (input->apiKey && !input->apiKey->isEmpty() && input->voiceId)
            co_await playHostedVoice(*input, *input->apiKey, *input->voiceId);
        else
            co_await playSystemVoice(*input);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure && !isSpeechCancellation(failure)) {
        m_ttsLogger.error(QStringLiteral("talk TTS failed: ") + errorText(failure)
            + QStringLiteral("; falling back to system voice"));
        std::exception_ptr second;
        try {
            co_await playSystemVoice(*input);
        } catch (...) {
            second = std::current_exception();
        }
        if (!self)
            co_return;
        if (second && !isSpeechCancellation(second))
            m_ttsLogger.error(QStringLiteral("talk system voice failed: ") + errorText(second));
    }
    if (m_phase == TalkModePhase::speaking)
        setPhase(TalkModePhase::thinking);
}

QCoro::Task<std::optional<TalkModeRuntime::PlaybackInput>> TalkModeRuntime::preparePlaybackInput(QString text)
{
    QPointer<TalkModeRuntime> self(this);
    const quint64 generation = m_lifecycleGeneration;
    const TalkDirectiveParseResult parsed = TalkDirectiveParser::parse(text);
    const QString cleaned = parsed.stripped.trimmed();
    if (cleaned.isEmpty() || !isCurrent(generation))
        co_return std::nullopt;
    if (!parsed.unknownKeys.isEmpty())
        m_logger.warning(QStringLiteral("talk directive ignored keys: ") + parsed.unknownKeys.join(u','));

    const std::optional<QString> requested = parsed.directive ? trimmedOrNone(parsed.directive->voiceId) : std::nullopt;
    const std::optional<QString> resolved = resolveVoiceAlias(requested, m_voiceAliases);
    const bool once = parsed.directive && parsed.directive->once.value_or(false);
    if (requested && !resolved) {
        m_logger.warning(QStringLiteral("talk unknown voice alias ") + *requested);
    } else if (resolved && once) {
        m_logger.info(QStringLiteral("talk voice override (once) voiceId=") + *resolved);
    } else if (resolved) {
        m_currentVoiceId = resolved;
        m_voiceOverrideActive = true;
        m_logger.info(QStringLiteral("talk voice override voiceId=") + *resolved);
    }
    if (parsed.directive && parsed.directive->modelId) {
        if (once) {
            m_logger.info(QStringLiteral("talk model override (once) modelId=") + *parsed.directive->modelId);
        } else {
            m_currentModelId = parsed.directive->modelId;
            m_modelOverrideActive = true;
        }
    }
    const std::optional<QString> key = trimmedOrNone(m_apiKey);
    std::optional<QString> preferred = resolved;
    if (!preferred)
        preferred = m_currentVoiceId ? m_currentVoiceId : m_defaultVoiceId;
    const std::optional<QString> language
        = TextToSpeechValidation::language(parsed.directive ? parsed.directive->language : std::nullopt);
    std::optional<QString> voiceId;
    if (key) {
        voiceId = co_await resolveVoiceId(preferred, *key);
        if (!self)
            co_return std::nullopt;
        if (voiceId)
            m_ttsLogger.info(QStringLiteral("talk TTS request voiceId=") + *voiceId + QStringLiteral(" chars=")
                + QString::number(characterCount(cleaned)));
        else
            m_ttsLogger.warning(QStringLiteral("talk missing voiceId; falling back to system voice"));
    } else {
        m_ttsLogger.warning(QStringLiteral("talk missing ELEVENLABS_API_KEY; falling back to system voice"));
    }
    m_lastSpokenText = cleaned;
    if (!isCurrent(generation))
        co_return std::nullopt;
    PlaybackInput input;
    input.generation = generation;
    input.cleanedText = cleaned;
    input.directive = parsed.directive;
    input.apiKey = key;
    input.voiceId = voiceId;
    input.language = language;
    input.synthTimeoutSeconds = std::clamp(double(characterCount(cleaned)) * 0.12, 20.0, 90.0);
    co_return input;
}

QCoro::Task<std::optional<QString>> TalkModeRuntime::resolveVoiceId(std::optional<QString> preferred, QString apiKey)
{
    QPointer<TalkModeRuntime> self(this);
    if (const auto trimmed = trimmedOrNone(preferred)) {
        if (auto id = resolveVoiceAlias(trimmed, m_voiceAliases))
            co_return id;
        m_ttsLogger.warning(QStringLiteral("talk unknown voice alias ") + *trimmed);
    }
    if (m_fallbackVoiceId) {
        // A copy: co_return moves from the object it names, and the fallback must stay.
        std::optional<QString> fallback = m_fallbackVoiceId;
        co_return fallback;
    }
    if (!m_deps.makeSpeechClient)
        co_return std::nullopt;
    std::unique_ptr<TextToSpeechClient> client = m_deps.makeSpeechClient(apiKey);
    std::optional<QList<TextToSpeechVoice>> voices;
    QString failure;
    try {
        voices = co_await client->listVoices();
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (!self)
        co_return std::nullopt;
    if (!voices) {
        m_ttsLogger.error(QStringLiteral("elevenlabs list voices failed: ") + failure);
        co_return std::nullopt;
    }
    if (voices->isEmpty()) {
        m_ttsLogger.error(QStringLiteral("elevenlabs voices list empty"));
        co_return std::nullopt;
    }
    const TextToSpeechVoice first = voices->first();
    m_fallbackVoiceId = first.voiceId;
    if (!m_defaultVoiceId)
        m_defaultVoiceId = first.voiceId;
    if (!m_voiceOverrideActive)
        m_currentVoiceId = first.voiceId;
    m_ttsLogger.info(QStringLiteral("talk default voice selected ") + first.name.value_or(QStringLiteral("unknown"))
        + QStringLiteral(" (") + first.voiceId + QStringLiteral(")"));
    co_return first.voiceId;
}

TextToSpeechRequest TalkModeRuntime::makeRequest(
    const PlaybackInput &input, const std::optional<QString> &outputFormat, const std::optional<QString> &model) const
{
    TextToSpeechRequest request;
    request.text = input.cleanedText;
    request.modelId = model;
    request.outputFormat = outputFormat;
    request.language = input.language;
    if (const auto &d = input.directive) {
        request.speed = TextToSpeechValidation::speed(d->speed, d->rateWPM);
        request.stability = TextToSpeechValidation::stability(d->stability, model);
        request.similarity = TextToSpeechValidation::unitInterval(d->similarity);
        request.style = TextToSpeechValidation::unitInterval(d->style);
        request.speakerBoost = d->speakerBoost;
        request.seed = TextToSpeechValidation::seed(d->seed);
        request.normalize = TextToSpeechValidation::normalize(d->normalize);
        request.latencyTier = TextToSpeechValidation::latencyTier(d->latencyTier);
    }
    return request;
}

QCoro::Task<void> TalkModeRuntime::playHostedVoice(PlaybackInput input, QString apiKey, QString voiceId)
{
    QPointer<TalkModeRuntime> self(this);
    std::optional<QString> desired = input.directive ? input.directive->outputFormat : std::nullopt;
    if (!desired)
        desired = m_defaultOutputFormat ? m_defaultOutputFormat : std::optional<QString>(QStringLiteral("pcm_44100"));
    const std::optional<QString> format = TextToSpeechValidation::outputFormat(desired);
    if (!format && desired && !desired->isEmpty())
        m_logger.warning(QStringLiteral("talk output_format unsupported for local playback: ") + *desired);
    std::optional<QString> model = input.directive ? input.directive->modelId : std::nullopt;
    if (!model)
        model = m_currentModelId ? m_currentModelId : m_defaultModelId;
    const TextToSpeechRequest request = makeRequest(input, format, model);
    m_ttsLogger.info(
        QStringLiteral("talk TTS synth timeout=") + QString::number(input.synthTimeoutSeconds) + QStringLiteral("s"));

    std::shared_ptr<TextToSpeechClient> client = m_deps.makeSpeechClient(apiKey);
    auto stream = client->streamSynthesize(voiceId, request);
    if (!isCurrent(input.generation))
        co_return;
    // Listening for barge-in; a paused session keeps the microphone closed.
    if (m_interruptOnSpeech && !m_isPaused) {
        startRecognition();
        if (!isCurrent(input.generation))
            co_return;
    }
    setPhase(TalkModePhase::speaking);

    StreamingPlaybackResult result;
    const std::optional<int> rate = TextToSpeechValidation::pcmSampleRate(format);
    if (rate && m_deps.pcmPlayer) {
        m_lastPlaybackWasPCM = true;
        result = co_await m_deps.pcmPlayer->play(stream, double(*rate));
        if (!self)
            co_return;
        if (!result.finished && !result.interruptedAt) {
            m_ttsLogger.warning(QStringLiteral("talk pcm playback failed; retrying mp3"));
            m_lastPlaybackWasPCM = false;
            const TextToSpeechRequest retry
                = makeRequest(input, TextToSpeechValidation::outputFormat(QStringLiteral("mp3_44100")), model);
            auto retryStream = client->streamSynthesize(voiceId, retry);
            // Nothing plays once talk mode is off.
            if (!isCurrent(input.generation) || m_phase != TalkModePhase::speaking)
                co_return;
            result = co_await m_deps.mp3Player->play(retryStream);
            if (!self)
                co_return;
        }
    } else {
        m_lastPlaybackWasPCM = false;
        result = co_await m_deps.mp3Player->play(stream);
        if (!self)
            co_return;
    }
    m_ttsLogger.info(QStringLiteral("talk audio result finished=") + boolText(result.finished)
        + QStringLiteral(" interruptedAt=")
        + (result.interruptedAt ? QString::number(*result.interruptedAt) : QStringLiteral("nil")));
    if (result.finished)
        co_return;
    if (result.interruptedAt) {
        if (m_phase == TalkModePhase::speaking && m_interruptOnSpeech)
            m_lastInterruptedAtSeconds = result.interruptedAt;
        co_return;
    }
    throw PlaybackFailed();
}

QCoro::Task<void> TalkModeRuntime::playSystemVoice(PlaybackInput input)
{
    m_ttsLogger.info(
        QStringLiteral("talk system voice start chars=") + QString::number(characterCount(input.cleanedText)));
    if (m_interruptOnSpeech && !m_isPaused)
        startRecognition();
    // Nothing is spoken once talk mode is off, the fallback after a failure included.
    if (!isCurrent(input.generation))
        co_return;
    if (!m_deps.systemVoice)
        throw TalkSpeechError::canceled();
    setPhase(TalkModePhase::speaking);
    QPointer<TalkModeRuntime> self(this);
    m_deps.systemVoice->stop();
    co_await m_deps.systemVoice->speak(input.cleanedText, input.language);
    if (!self)
        co_return;
    m_ttsLogger.info(QStringLiteral("talk system voice done"));
}

} // namespace vantrel
