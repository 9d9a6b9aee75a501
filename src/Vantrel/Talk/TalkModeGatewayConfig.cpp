#include "TalkModeGatewayConfig.h"

#include "VantrelKit/Talk/TalkConfigParsing.h"

#include <QProcessEnvironment>

namespace vantrel::TalkModeGatewayConfigParser {

using protocol::AnyCodable;

namespace {

std::optional<QString> nonEmpty(const std::optional<QString> &value)
{
    if (value && !value->trimmed().isEmpty())
        return value;
    return std::nullopt;
}

std::optional<QString> stringMember(const std::optional<AnyCodable::Object> &object, const QString &key)
{
    if (!object)
        return std::nullopt;
    const auto it = object->find(key);
    if (it == object->end() || !it->second.isString())
        return std::nullopt;
    return it->second.asString();
}

std::optional<QString> environmentValue(const QProcessEnvironment &env, const QString &name)
{
    if (!env.contains(name))
        return std::nullopt;
    return env.value(name).trimmed();
}

} // namespace

Environment Environment::fromProcess()
{
    const auto env = QProcessEnvironment::systemEnvironment();
    return Environment { environmentValue(env, QStringLiteral("ELEVENLABS_VOICE_ID")),
        environmentValue(env, QStringLiteral("QIB_VOICE_ID")),
        environmentValue(env, QStringLiteral("ELEVENLABS_API_KEY")) };
}

TalkModeGatewayConfigState fallback(const Environment &environment)
{
    TalkModeGatewayConfigState state;
    state.voiceId = nonEmpty(environment.voice);
    if (!state.voiceId)
        state.voiceId = nonEmpty(environment.qibVoice);
    state.apiKey = nonEmpty(environment.apiKey);
    return state;
}

TalkModeGatewayConfigState parse(const ConfigSnapshot &snapshot, const QString &defaultProvider,
    const QString &defaultModelIdFallback, qint64 defaultSilenceTimeoutMs, const Environment &environment)
{
    TalkModeGatewayConfigState state;
    const AnyCodable::Object config = snapshot.config.value_or(AnyCodable::Object {});
    std::optional<AnyCodable::Object> talk;
    if (const auto it = config.find(QStringLiteral("talk")); it != config.end())
        talk = it->second.dictionaryValue();

    const auto selection = TalkConfigParsing::selectProviderConfig(talk, defaultProvider, true);
    state.activeProvider = selection ? selection->provider : defaultProvider;
    state.normalizedPayload = selection ? selection->normalizedPayload : false;
    state.missingResolvedPayload = talk.has_value() && !selection.has_value();
    std::optional<AnyCodable::Object> settings;
    if (selection)
        settings = selection->config;

    state.silenceTimeoutMs = TalkConfigParsing::resolvedSilenceTimeoutMs(talk, defaultSilenceTimeoutMs);

    std::optional<AnyCodable::Object> ui;
    if (const auto it = config.find(QStringLiteral("ui")); it != config.end())
        ui = it->second.dictionaryValue();
    state.seamColorHex = std::nullopt;
    if (const auto seam = stringMember(ui, QStringLiteral("seamColor")); seam && !seam->trimmed().isEmpty())
        state.seamColorHex = seam->trimmed();

    const auto voiceCandidate = stringMember(settings, QStringLiteral("voiceId"));
    if (settings) {
        if (const auto it = settings->find(QStringLiteral("voiceAliases")); it != settings->end()) {
            if (const auto aliases = it->second.dictionaryValue()) {
                for (const auto &[key, value] : *aliases) {
                    const QString alias = key.trimmed().toLower();
                    if (alias.isEmpty() || !value.isString())
                        continue;
                    const QString id = value.asString().trimmed();
                    if (!id.isEmpty())
                        state.voiceAliases[alias] = id;
                }
            }
        }
    }
    const auto model = stringMember(settings, QStringLiteral("modelId"));
    state.modelId = model && !model->trimmed().isEmpty() ? model->trimmed() : defaultModelIdFallback;
    state.outputFormat = stringMember(settings, QStringLiteral("outputFormat"));
    const auto keyCandidate = stringMember(settings, QStringLiteral("apiKey"));

    state.interruptOnSpeech = true;
    if (talk) {
        if (const auto it = talk->find(QStringLiteral("interruptOnSpeech")); it != talk->end() && it->second.isBool())
            state.interruptOnSpeech = it->second.asBool();
    }

    if (state.activeProvider == defaultProvider) {
        state.voiceId = nonEmpty(voiceCandidate);
        if (!state.voiceId)
            state.voiceId = nonEmpty(environment.voice);
        if (!state.voiceId)
            state.voiceId = nonEmpty(environment.qibVoice);
        state.apiKey = nonEmpty(environment.apiKey);
        if (!state.apiKey)
            state.apiKey = nonEmpty(keyCandidate);
    } else {
        state.voiceId = nonEmpty(voiceCandidate);
        state.apiKey = std::nullopt;
    }
    return state;
}

} // namespace vantrel::TalkModeGatewayConfigParser
