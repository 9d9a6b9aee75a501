#include "VantrelKit/Talk/TalkConfigParsing.h"
#include "VantrelKit/Talk/TalkHistoryTimestamp.h"
#include "VantrelKit/Talk/TalkPromptBuilder.h"

#include "VantrelProtocol/Json.h"

#include "../QStringPrinter.h"

#include <gtest/gtest.h>

using namespace vantrel;
using protocol::AnyCodable;

namespace {
std::optional<AnyCodable::Object> talk(const char *json)
{
    return protocol::Json::parse(QByteArray(json))->asObject();
}
const QString kDefault = QStringLiteral("elevenlabs");
} // namespace

TEST(TalkConfigParsing, SelectProviderConfig)
{
    EXPECT_FALSE(TalkConfigParsing::selectProviderConfig(std::nullopt, kDefault, true));

    auto resolved = TalkConfigParsing::selectProviderConfig(
        talk(R"({"resolved":{"provider":"  OpenAI ","config":{"voice":"v"}},"provider":"x","providers":{}})"), kDefault,
        false);
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->provider, QStringLiteral("openai"));
    EXPECT_EQ(AnyCodable(resolved->config), *protocol::Json::parse(R"({"voice":"v"})"));
    EXPECT_TRUE(resolved->normalizedPayload);

    auto noConfig
        = TalkConfigParsing::selectProviderConfig(talk(R"({"resolved":{"provider":"p","config":3}})"), kDefault, true);
    ASSERT_TRUE(noConfig);
    EXPECT_TRUE(noConfig->config.empty());

    const auto blankMap = talk(R"({"resolved":{"provider":"  "},"voiceId":"v"})");
    auto legacy = TalkConfigParsing::selectProviderConfig(blankMap, kDefault, true);
    ASSERT_TRUE(legacy);
    EXPECT_EQ(legacy->provider, kDefault);
    EXPECT_EQ(legacy->config, *blankMap);
    EXPECT_FALSE(legacy->normalizedPayload);

    EXPECT_FALSE(TalkConfigParsing::selectProviderConfig(talk(R"({"providers":{}})"), kDefault, true));
    EXPECT_FALSE(TalkConfigParsing::selectProviderConfig(talk(R"({"provider":null})"), kDefault, true));
    EXPECT_FALSE(TalkConfigParsing::selectProviderConfig(talk(R"({"voiceId":"v"})"), kDefault, false));
}

TEST(TalkConfigParsing, SilenceTimeout)
{
    EXPECT_EQ(TalkConfigParsing::resolvedSilenceTimeoutMs(std::nullopt, 700), 700);
    const std::pair<const char *, qint64> cases[] = {
        { R"({"silenceTimeoutMs":1200})", 1200 },
        { R"({"silenceTimeoutMs":1200.0})", 1200 },
        { R"({"silenceTimeoutMs":0})", 700 },
        { R"({"silenceTimeoutMs":-5})", 700 },
        { R"({"silenceTimeoutMs":1200.5})", 700 },
        { R"({"silenceTimeoutMs":"1200"})", 700 },
        { R"({"silenceTimeoutMs":true})", 700 },
        { R"({"silenceTimeoutMs":null})", 700 },
        { R"({"silenceTimeoutMs":[1]})", 700 },
        { R"({})", 700 },
        { R"({"silenceTimeoutMs":1e300})", 700 },
    };
    for (const auto &[json, expected] : cases)
        EXPECT_EQ(TalkConfigParsing::resolvedSilenceTimeoutMs(talk(json), 700), expected) << json;
}

TEST(TalkConfigParsing, BridgeFoundationDictionary)
{
    EXPECT_FALSE(TalkConfigParsing::bridgeFoundationDictionary(std::nullopt));
    const auto bridged = TalkConfigParsing::bridgeFoundationDictionary(
        QVariantMap { { QStringLiteral("a"), 5 }, { QStringLiteral("b"), QStringLiteral("x") } });
    ASSERT_TRUE(bridged);
    EXPECT_EQ(bridged->at(QStringLiteral("a")).intValue(), 5);
    EXPECT_EQ(bridged->at(QStringLiteral("b")).foundationValue(), QVariant(QStringLiteral("x")));
}

TEST(TalkPromptBuilder, Lines)
{
    const QString instruction = QStringLiteral("Talk Mode active. Reply in a concise, spoken tone.");
    const QString hint = QStringLiteral(
        "You may optionally prefix the response with JSON (first line) to set ElevenLabs voice (id or alias), "
        "e.g. {\"voice\":\"<id>\",\"once\":true}.");
    EXPECT_EQ(TalkPromptBuilder::build(QStringLiteral("Hello"), std::nullopt, true),
        instruction + u'\n' + hint + QStringLiteral("\n\nHello"));
    EXPECT_EQ(TalkPromptBuilder::build(QStringLiteral("Hi"), 2.04, false),
        instruction + QStringLiteral("\nAssistant speech interrupted at 2.0s.\n\nHi"));
    EXPECT_TRUE(TalkPromptBuilder::build(QStringLiteral("x"), 3.24, true).contains(QStringLiteral("at 3.2s.\n\nx")));
}

TEST(TalkHistoryTimestamp, SecondsAndMilliseconds)
{
    EXPECT_TRUE(TalkHistoryTimestamp::isAfter(1700000000000.0, 1700000000.2));
    EXPECT_TRUE(TalkHistoryTimestamp::isAfter(1699999999700.0, 1700000000.2));
    EXPECT_FALSE(TalkHistoryTimestamp::isAfter(1699999999699.0, 1700000000.2));
    EXPECT_TRUE(TalkHistoryTimestamp::isAfter(1700000000.0, 1700000000.2));
    EXPECT_FALSE(TalkHistoryTimestamp::isAfter(1699999999.6, 1700000000.2));
}
