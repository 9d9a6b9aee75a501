// Reading talk mode's settings from a configuration snapshot and the environment.

#include "Vantrel/Talk/TalkModeGatewayConfig.h"

#include <gtest/gtest.h>

using namespace vantrel;
using protocol::AnyCodable;

namespace {

TalkModeGatewayConfigState parse(const std::optional<AnyCodable::Object> &talk,
    const TalkModeGatewayConfigParser::Environment &env = {}, std::optional<QString> seam = std::nullopt)
{
    ConfigSnapshot snapshot;
    AnyCodable::Object config;
    if (talk)
        config[QStringLiteral("talk")] = *talk;
    if (seam)
        config[QStringLiteral("ui")] = AnyCodable::Object { { QStringLiteral("seamColor"), *seam } };
    snapshot.config = config;
    return TalkModeGatewayConfigParser::parse(
        snapshot, QStringLiteral("elevenlabs"), QStringLiteral("eleven_v3"), 700, env);
}

const TalkModeGatewayConfigParser::Environment env { QStringLiteral("env-voice"), QStringLiteral("qib-voice"),
    QStringLiteral("env-key") };

} // namespace

TEST(TalkModeConfig, NoTalkSectionGivesDefaultsAndTheEnvironment)
{
    const auto state = parse(std::nullopt, env);
    EXPECT_EQ(state.activeProvider, QStringLiteral("elevenlabs"));
    EXPECT_EQ(state.modelId, QStringLiteral("eleven_v3"));
    EXPECT_EQ(state.silenceTimeoutMs, 700);
    EXPECT_TRUE(state.interruptOnSpeech);
    EXPECT_EQ(state.voiceId, QStringLiteral("env-voice"));
    EXPECT_EQ(state.apiKey, QStringLiteral("env-key"));
    EXPECT_FALSE(state.missingResolvedPayload);
}

TEST(TalkModeConfig, ProviderWithoutResolvedPayloadKeepsOnlyTimingAndInterrupt)
{
    const auto state = parse(AnyCodable::Object { { QStringLiteral("provider"), QStringLiteral("elevenlabs") },
        { QStringLiteral("voiceId"), QStringLiteral("cfg") }, { QStringLiteral("silenceTimeoutMs"), 1200 },
        { QStringLiteral("interruptOnSpeech"), false } });
    EXPECT_TRUE(state.missingResolvedPayload);
    EXPECT_EQ(state.voiceId, std::nullopt);
    EXPECT_EQ(state.silenceTimeoutMs, 1200);
    EXPECT_FALSE(state.interruptOnSpeech);
}

TEST(TalkModeConfig, ResolvedProviderAndLegacyLayout)
{
    const auto resolved
        = parse(AnyCodable::Object { { QStringLiteral("resolved"),
                    AnyCodable::Object { { QStringLiteral("provider"), QStringLiteral("  ElevenLabs ") },
                        { QStringLiteral("config"),
                            AnyCodable::Object { { QStringLiteral("voiceId"), QStringLiteral("cfg-voice") },
                                { QStringLiteral("apiKey"), QStringLiteral("cfg-key") },
                                { QStringLiteral("outputFormat"), QStringLiteral("pcm_16000") } } } } } },
            env);
    EXPECT_TRUE(resolved.normalizedPayload);
    EXPECT_EQ(resolved.voiceId, QStringLiteral("cfg-voice")); // the configuration wins for the voice
    EXPECT_EQ(resolved.apiKey, QStringLiteral("env-key")); // the environment wins for the key
    EXPECT_EQ(resolved.outputFormat, QStringLiteral("pcm_16000"));

    const auto legacy = parse(AnyCodable::Object { { QStringLiteral("voiceId"), QStringLiteral("   ") },
        { QStringLiteral("modelId"), QStringLiteral(" m2 ") }, { QStringLiteral("apiKey"), QStringLiteral("k") } });
    EXPECT_FALSE(legacy.normalizedPayload);
    EXPECT_EQ(legacy.voiceId, std::nullopt); // blanks count as absent
    EXPECT_EQ(legacy.modelId, QStringLiteral("m2"));
    EXPECT_EQ(legacy.apiKey, QStringLiteral("k"));
}

TEST(TalkModeConfig, OtherProviderGetsNoKeyAndNoEnvironmentVoice)
{
    const auto state = parse(AnyCodable::Object { { QStringLiteral("resolved"),
                                 AnyCodable::Object { { QStringLiteral("provider"), QStringLiteral("openai") } } } },
        env);
    EXPECT_EQ(state.activeProvider, QStringLiteral("openai"));
    EXPECT_EQ(state.apiKey, std::nullopt);
    EXPECT_EQ(state.voiceId, std::nullopt);
}

TEST(TalkModeConfig, SilenceTimeoutsAliasesAndSeamColour)
{
    struct Case
    {
        AnyCodable value;
        qint64 expected;
    };
    for (const Case &c : { Case { 1200, 1200 }, Case { 1200.0, 1200 }, Case { 0, 700 }, Case { -5, 700 },
             Case { 12.5, 700 }, Case { QStringLiteral("1200"), 700 } }) {
        EXPECT_EQ(
            parse(AnyCodable::Object { { QStringLiteral("silenceTimeoutMs"), c.value } }).silenceTimeoutMs, c.expected);
    }
    const auto aliases = parse(AnyCodable::Object { { QStringLiteral("voiceAliases"),
        AnyCodable::Object {
            { QStringLiteral(" MiXed "), QStringLiteral("  id-1 ") }, { QStringLiteral("n"), 5 } } } });
    EXPECT_EQ(
        aliases.voiceAliases, (std::map<QString, QString> { { QStringLiteral("mixed"), QStringLiteral("id-1") } }));
    EXPECT_EQ(parse(std::nullopt, {}, QStringLiteral("  ")).seamColorHex, std::nullopt);
    EXPECT_EQ(parse(std::nullopt, {}, QStringLiteral(" #4F7A9A ")).seamColorHex, QStringLiteral("#4F7A9A"));
}

TEST(TalkModeConfig, FallbackUsesTheEnvironmentInOrder)
{
    const auto state = TalkModeGatewayConfigParser::fallback({ QString(), QStringLiteral("qib"), QString() });
    EXPECT_EQ(state.voiceId, QStringLiteral("qib"));
    EXPECT_EQ(state.apiKey, std::nullopt);
}
