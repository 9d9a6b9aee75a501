// Records that other parts of the app decode: the configuration schema, the model list, and
// the time limits that records hand to timers.

#include "VantrelProtocol/GatewayModels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vantrel::protocol;

TEST(ConfigSchemaResponse, SchemaOfAnyKindAndHintsAsObject)
{
    const char *reply = R"({"schema":{"type":"object","properties":{"gateway":{"type":"object"}}},
        "uiHints":{"gateway.port":{"label":"Port","order":1},"odd":7},"version":"3","generatedAt":"2026-01-01T00:00:00Z",
        "extra":true})";
    DecodingError error;
    const auto schema = decodeJson<ConfigSchemaResponse>(QByteArrayView(reply), &error);
    ASSERT_TRUE(schema) << error.description().toStdString();
    ASSERT_TRUE(schema->schema.isObject());
    EXPECT_EQ(schema->uihints.size(), 2u);
    EXPECT_EQ(schema->uihints.at(QStringLiteral("gateway.port")).find(QStringLiteral("label"))->asString(),
        QStringLiteral("Port"));
    EXPECT_EQ(schema->uihints.at(QStringLiteral("odd")), AnyCodable(7)); // hints stay free values
    EXPECT_EQ(schema->generatedat, QStringLiteral("2026-01-01T00:00:00Z"));
    EXPECT_FALSE(schema->toJson().find(QStringLiteral("extra")));

    struct Case
    {
        const char *json;
        bool decodes;
    };
    const Case cases[] = {
        { R"({"schema":[],"uiHints":{},"version":"1","generatedAt":"t"})", true },
        { R"({"schema":"text","uiHints":{},"version":"1","generatedAt":"t"})", true },
        { R"({"schema":null,"uiHints":{},"version":"1","generatedAt":"t"})", true },
        { R"({"uiHints":{},"version":"1","generatedAt":"t"})", false },
        { R"({"schema":{},"uiHints":{},"version":"1"})", false },
        { R"({"schema":{},"uiHints":null,"version":"1","generatedAt":"t"})", false },
        { R"({"schema":{},"uiHints":[],"version":"1","generatedAt":"t"})", false },
        { R"({"schema":{},"uiHints":{},"version":3,"generatedAt":"t"})", false },
    };
    for (const auto &c : cases)
        EXPECT_EQ(decodeJson<ConfigSchemaResponse>(c.json).has_value(), c.decodes) << c.json;

    const auto nullSchema = decodeJson<ConfigSchemaResponse>(cases[2].json);
    ASSERT_TRUE(nullSchema);
    EXPECT_TRUE(nullSchema->schema.isNull());
    EXPECT_TRUE(nullSchema->toJson().find(QStringLiteral("schema"))); // written back as null, not dropped
}

TEST(ModelsListResult, EntriesInGatewayOrder)
{
    const auto list = decodeJson<ModelsListResult>(
        R"({"models":[{"id":"b","name":"B","provider":"p","contextWindow":200000,"reasoning":true},
                      {"id":"a","name":"A","provider":"q"}]})");
    ASSERT_TRUE(list);
    ASSERT_EQ(list->models.size(), 2);
    EXPECT_EQ(list->models[0].id, QStringLiteral("b"));
    EXPECT_EQ(list->models[0].contextwindow, 200000);
    EXPECT_EQ(list->models[0].reasoning, true);
    EXPECT_EQ(list->models[1].provider, QStringLiteral("q"));
    EXPECT_FALSE(list->models[1].contextwindow);
    EXPECT_FALSE(list->models[1].reasoning);
    EXPECT_EQ(encodeJson(list->models[1]), QByteArray(R"({"id":"a","name":"A","provider":"q"})"));

    const auto empty = decodeJson<ModelsListResult>(R"({"models":[]})");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->models.isEmpty());

    DecodingError error;
    EXPECT_FALSE(decodeJson<ModelsListResult>(
        R"({"models":[{"id":"a","name":"A","provider":"p"},{"id":"b","name":"B"}]})", &error));
    EXPECT_EQ(error.path, QStringLiteral("models[1].provider"));
    EXPECT_FALSE(decodeJson<ModelsListResult>("{}"));
    EXPECT_FALSE(
        decodeJson<ModelsListResult>(R"({"models":[{"id":"a","name":"A","provider":"p","contextWindow":1.5}]})"));
}

TEST(TimeoutLimit, NegativeOrNonFiniteMeansNoLimitGiven)
{
    using Int = std::optional<qint64>;
    using Real = std::optional<double>;
    EXPECT_EQ(timeoutLimitMs(Int()), std::nullopt);
    EXPECT_EQ(timeoutLimitMs(Int(-1)), std::nullopt);
    EXPECT_EQ(timeoutLimitMs(Int(std::numeric_limits<qint64>::min())), std::nullopt);
    EXPECT_EQ(timeoutLimitMs(Int(0)), 0); // an explicit zero keeps its meaning for the consumer
    EXPECT_EQ(timeoutLimitMs(Int(1500)), 1500);

    EXPECT_EQ(timeoutLimitMs(Real(std::nan(""))), std::nullopt);
    EXPECT_EQ(timeoutLimitMs(Real(std::numeric_limits<double>::infinity())), std::nullopt);
    EXPECT_EQ(timeoutLimitMs(Real(-std::numeric_limits<double>::infinity())), std::nullopt);
    EXPECT_EQ(timeoutLimitMs(Real(-0.5)), std::nullopt);
    EXPECT_EQ(timeoutLimitMs(Real(250.9)), 250);
    EXPECT_EQ(timeoutLimitMs(Real(1e300)), std::numeric_limits<qint64>::max());

    const AnyCodable text("5000");
    const AnyCodable generic = AnyCodable::fromVariant(QVariant(std::numeric_limits<double>::quiet_NaN()));
    const AnyCodable genericInt = AnyCodable::fromVariant(QVariant(int(700)));
    const AnyCodable real(12.0);
    EXPECT_EQ(timeoutLimitMs(static_cast<const AnyCodable *>(nullptr)), std::nullopt);
    EXPECT_EQ(timeoutLimitMs(&text), std::nullopt);
    EXPECT_EQ(timeoutLimitMs(&generic), std::nullopt);
    EXPECT_EQ(timeoutLimitMs(&genericInt), 700);
    EXPECT_EQ(timeoutLimitMs(&real), 12);
}

TEST(TimeoutLimit, RecordsThatFeedTimersExposeTheEffectiveLimit)
{
    // A node invoke with a negative limit falls back to the node's default rather than
    // waiting forever; the record itself still round-trips the value it was sent.
    const auto invoke = decodeJson<NodeInvokeRequestEvent>(R"({"id":"1","nodeId":"n","command":"c","timeoutMs":-5})");
    ASSERT_TRUE(invoke);
    EXPECT_EQ(invoke->timeoutms, -5);
    EXPECT_EQ(invoke->effectiveTimeoutMs(), std::nullopt);
    EXPECT_EQ(invoke->effectiveTimeoutMs().value_or(30000), 30000);

    const auto withLimit
        = decodeJson<NodeInvokeRequestEvent>(R"({"id":"1","nodeId":"n","command":"c","timeoutMs":800})");
    ASSERT_TRUE(withLimit);
    EXPECT_EQ(withLimit->effectiveTimeoutMs(), 800);

    const auto approval = decodeJson<ExecApprovalRequestParams>(R"({"command":"ls","timeoutMs":-1})");
    ASSERT_TRUE(approval);
    EXPECT_EQ(approval->effectiveTimeoutMs(), std::nullopt);

    ChatSendParams send;
    send.timeoutms = 120000;
    EXPECT_EQ(send.effectiveTimeoutMs(), 120000);
    EXPECT_EQ((AgentWaitParams { QStringLiteral("r"), qint64(-10) }.effectiveTimeoutMs()), std::nullopt);
    EXPECT_EQ((WebLoginWaitParams { qint64(0), std::nullopt }.effectiveTimeoutMs()), 0);
}

TEST(TimeoutLimit, HelloTickIntervalOnlyWhenUsable)
{
    const auto helloWith = [](const char *policy) {
        QByteArray text = R"({"type":"hello-ok","protocol":3,"server":{},"features":{},"snapshot":{"presence":[],
            "health":null,"stateVersion":{"presence":0,"health":0},"uptimeMs":0},"policy":)";
        text += policy;
        text += "}";
        const auto hello = decodeJson<HelloOk>(text);
        EXPECT_TRUE(hello) << policy;
        return hello ? hello->tickIntervalMs() : std::optional<double>(-1);
    };
    EXPECT_EQ(helloWith(R"({"tickIntervalMs":15000})"), 15000.0);
    EXPECT_EQ(helloWith(R"({"tickIntervalMs":2500.5})"), 2500.5);
    EXPECT_EQ(helloWith("{}"), std::nullopt);
    EXPECT_EQ(helloWith(R"({"tickIntervalMs":0})"), std::nullopt);
    EXPECT_EQ(helloWith(R"({"tickIntervalMs":-30000})"), std::nullopt);
    EXPECT_EQ(helloWith(R"({"tickIntervalMs":"30000"})"), std::nullopt);
    EXPECT_EQ(helloWith(R"({"tickIntervalMs":null})"), std::nullopt);
}
