// Talk mode's speech output: the hosted voice with its fallbacks, the system voice, and stopping.
#include "TalkSpeechOutput.h"
#include "TalkModeRuntimeText.h"

#include "VantrelKit/Talk/TalkSystemSpeechSynthesizer.h"

#include "VantrelKit/Errors/VantrelError.h"
#include "VantrelKit/Talk/TalkDirectiveParser.h"
#include "VantrelKit/Talk/TalkSpeechError.h"

#include <QPointer>

#include <algorithm>

namespace vantrel {

namespace {

std::optional<QString> trimmedOrNone(const std::optional<QString> &value)
{
    if (!value)
        return std::nullopt;
    const QString trimmed = value->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

QString errorText(const std::exception_ptr &error)
{
    return describeError(error, QStringLiteral("unknown error"));
}

bool isSpeechCancellation(const std::exception_ptr &error)
{
    const auto speech = exceptionAs<TalkSpeechError>(error);
    return speech && speech->kind() == TalkSpeechError::Kind::canceled;
}

class PlaybackFailed : public VantrelError
{
public:
    PlaybackFailed()
        : VantrelError(QStringLiteral("audio playback failed"))
    {
    }
    QString message() const override { return QStringLiteral("audio playback failed"); }
};
} // namespace

TalkSpeechOutput::TalkSpeechOutput(TalkModeDependencies &deps, Session &session, QObject *parent)
    : QObject(parent)
    , m_deps(deps)
    , m_session(session)
    , m_logger(Logger::make(QStringLiteral("talk.runtime")))
    , m_ttsLogger(Logger::make(QStringLiteral("talk.tts")))
{
}

void TalkSpeechOutput::applyConfig(const TalkModeGatewayConfigState &config)
{
    m_defaultVoiceId = config.voiceId;
    m_voiceAliases = config.voiceAliases;
    if (!m_voiceOverrideActive)
        m_currentVoiceId = config.voiceId;
    m_defaultModelId = config.modelId;
    if (!m_modelOverrideActive)
        m_currentModelId = config.modelId;
    m_defaultOutputFormat = config.outputFormat;
    m_apiKey = config.apiKey;
}

std::optional<QString> TalkSpeechOutput::resolveVoiceAlias(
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

// ---- speech output ----

std::optional<double> TalkSpeechOutput::stopPlayback()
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
    return interruptedAt;
}

QCoro::Task<void> TalkSpeechOutput::playAssistant(QString text)
{
    QPointer<TalkSpeechOutput> self(this);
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
    if (m_session.phase() == TalkModePhase::speaking)
        m_session.setPhase(TalkModePhase::thinking);
}

QCoro::Task<std::optional<TalkSpeechOutput::PlaybackInput>> TalkSpeechOutput::preparePlaybackInput(QString text)
{
    QPointer<TalkSpeechOutput> self(this);
    const quint64 generation = m_session.lifecycleGeneration();
    const TalkDirectiveParseResult parsed = TalkDirectiveParser::parse(text);
    const QString cleaned = parsed.stripped.trimmed();
    if (cleaned.isEmpty() || !m_session.isCurrent(generation))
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
                + QString::number(TalkModeRuntimeText::characterCount(cleaned)));
        else
            m_ttsLogger.warning(QStringLiteral("talk missing voiceId; falling back to system voice"));
    } else {
        m_ttsLogger.warning(QStringLiteral("talk missing ELEVENLABS_API_KEY; falling back to system voice"));
    }
    m_lastSpokenText = cleaned;
    if (!m_session.isCurrent(generation))
        co_return std::nullopt;
    PlaybackInput input;
    input.generation = generation;
    input.cleanedText = cleaned;
    input.directive = parsed.directive;
    input.apiKey = key;
    input.voiceId = voiceId;
    input.language = language;
    input.synthTimeoutSeconds = std::clamp(double(TalkModeRuntimeText::characterCount(cleaned)) * 0.12, 20.0, 90.0);
    co_return input;
}

QCoro::Task<std::optional<QString>> TalkSpeechOutput::resolveVoiceId(std::optional<QString> preferred, QString apiKey)
{
    QPointer<TalkSpeechOutput> self(this);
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

TextToSpeechRequest TalkSpeechOutput::makeRequest(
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

QCoro::Task<void> TalkSpeechOutput::playHostedVoice(PlaybackInput input, QString apiKey, QString voiceId)
{
    QPointer<TalkSpeechOutput> self(this);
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
    if (!m_session.isCurrent(input.generation))
        co_return;
    // Listening for barge-in; a paused session keeps the microphone closed.
    if (m_session.interruptsOnSpeech() && !m_session.isPaused()) {
        m_session.listenForBargeIn();
        if (!m_session.isCurrent(input.generation))
            co_return;
    }
    m_session.setPhase(TalkModePhase::speaking);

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
            if (!m_session.isCurrent(input.generation) || m_session.phase() != TalkModePhase::speaking)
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
    m_ttsLogger.info(QStringLiteral("talk audio result finished=") + TalkModeRuntimeText::boolText(result.finished)
        + QStringLiteral(" interruptedAt=")
        + (result.interruptedAt ? QString::number(*result.interruptedAt) : QStringLiteral("nil")));
    if (result.finished)
        co_return;
    if (result.interruptedAt) {
        if (m_session.phase() == TalkModePhase::speaking && m_session.interruptsOnSpeech())
            m_session.noteInterruptedAt(*result.interruptedAt);
        co_return;
    }
    throw PlaybackFailed();
}

QCoro::Task<void> TalkSpeechOutput::playSystemVoice(PlaybackInput input)
{
    m_ttsLogger.info(QStringLiteral("talk system voice start chars=")
        + QString::number(TalkModeRuntimeText::characterCount(input.cleanedText)));
    if (m_session.interruptsOnSpeech() && !m_session.isPaused())
        m_session.listenForBargeIn();
    // Nothing is spoken once talk mode is off, the fallback after a failure included.
    if (!m_session.isCurrent(input.generation))
        co_return;
    if (!m_deps.systemVoice)
        throw TalkSpeechError::canceled();
    m_session.setPhase(TalkModePhase::speaking);
    QPointer<TalkSpeechOutput> self(this);
    m_deps.systemVoice->stop();
    co_await m_deps.systemVoice->speak(input.cleanedText, input.language);
    if (!self)
        co_return;
    m_ttsLogger.info(QStringLiteral("talk system voice done"));
}

} // namespace vantrel
