#include "VantrelChatUI/ChatEventRecords.h"
#include "VantrelChatUI/ChatHistoryMessages.h"
#include "VantrelChatUI/ChatSessionRecords.h"
#include "VantrelChatUI/VantrelChatViewModel.h"
#include "VantrelProtocol/Json.h"

#include <gtest/gtest.h>

namespace ChatRecordsTests {

using namespace vantrel::chat;
namespace Json = vantrel::protocol::Json;

namespace {
AnyCodable json(const char *text)
{
    auto value = Json::parse(QByteArrayView(text));
    EXPECT_TRUE(value.has_value()) << text;
    return value ? *value : AnyCodable();
}
} // namespace

TEST(ChatMessageRecord, TolerantDecodingTable)
{
    struct Case
    {
        const char *json;
        bool decodes;
        int parts;
    };
    const Case cases[] = {
        { R"({"role":"assistant","content":"hello"})", true, 1 },
        { R"({"role":"assistant"})", true, 0 },
        { R"({"role":"assistant","content":null})", true, 0 },
        { R"({"role":"assistant","content":42})", true, 0 },
        { R"({"role":"assistant","content":[{"type":"text","text":"a"},{"type":"text","text":5}]})", true, 0 },
        { R"({"role":"assistant","content":[{"type":"video","content":{"k":1}}]})", true, 1 },
        { R"({"content":"no role"})", false, 0 },
        { R"({"role":"user","timestamp":"soon"})", false, 0 },
        { R"({"role":"user","toolCallId":5})", false, 0 },
        { R"({"role":"user","usage":{"input":1.5}})", false, 0 },
        { R"({"role":"user","stopReason":1})", false, 0 },
    };
    for (const Case &c : cases) {
        const auto message = VantrelChatMessage::fromJson(json(c.json));
        EXPECT_EQ(message.has_value(), c.decodes) << c.json;
        if (message) {
            EXPECT_EQ(message->content.size(), c.parts) << c.json;
        }
    }
    const auto hello = VantrelChatMessage::fromJson(json(R"({"role":"assistant","content":"hello"})"));
    EXPECT_EQ(hello->content[0].type, std::optional<QString>(QStringLiteral("text")));
    EXPECT_EQ(hello->content[0].text, std::optional<QString>(QStringLiteral("hello")));
    EXPECT_FALSE(hello->content[0].thinking);
    const auto video
        = VantrelChatMessage::fromJson(json(R"({"role":"a","content":[{"type":"video","content":{"k":1}}]})"));
    EXPECT_EQ(video->content[0].content, std::optional<AnyCodable>(json(R"({"k":1})")));
}

TEST(ChatMessageRecord, FallbackKeysAndUsageTotals)
{
    struct Case
    {
        const char *json;
        std::optional<QString> toolCallId;
    };
    const Case ids[] = {
        { R"({"role":"tool","tool_call_id":"c1"})", QStringLiteral("c1") },
        { R"({"role":"tool","toolCallId":"c2","tool_call_id":"c1"})", QStringLiteral("c2") },
        { R"({"role":"tool","toolCallId":null,"tool_call_id":"c1"})", QStringLiteral("c1") },
    };
    for (const Case &c : ids)
        EXPECT_EQ(VantrelChatMessage::fromJson(json(c.json))->toolCallId, c.toolCallId) << c.json;

    struct Usage
    {
        const char *json;
        std::optional<qint64> total;
    };
    const Usage usages[] = { { R"({"totalTokens":10})", 10 }, { R"({"total":5,"totalTokens":10})", 5 },
        { R"({"total":null,"totalTokens":10})", 10 } };
    for (const Usage &u : usages)
        EXPECT_EQ(VantrelChatUsage::fromJson(json(u.json))->total, u.total) << u.json;

    const auto a
        = VantrelChatMessage::fromJson(json(R"({"role":"tool","tool_call_id":"c1","tool_name":"n","timestamp":7})"));
    const auto b
        = VantrelChatMessage::fromJson(json(R"({"role":"tool","tool_call_id":"c1","tool_name":"n","timestamp":7.0})"));
    EXPECT_NE(a->id, b->id);
    EXPECT_EQ(a->timestamp, b->timestamp);
    const QByteArray written = *Json::serialize(a->toJson());
    EXPECT_EQ(written, QByteArray(R"({"content":[],"role":"tool","timestamp":7.0,"toolCallId":"c1","toolName":"n"})"));
}

TEST(ChatEventRecords, DecodingRules)
{
    EXPECT_TRUE(VantrelChatEventPayload::fromJson(json("{}")).has_value());
    EXPECT_FALSE(VantrelChatEventPayload::fromJson(json(R"({"state":1})")).has_value());
    const auto agent = VantrelAgentEventPayload::fromJson(json(R"({"runId":"r1","stream":"assistant","data":{}})"));
    ASSERT_TRUE(agent);
    EXPECT_EQ(agent->id(), QStringLiteral("r1--1"));
    EXPECT_EQ(VantrelAgentEventPayload::fromJson(json(R"({"runId":"r1","seq":7,"stream":"s","data":{}})"))->id(),
        QStringLiteral("r1-7"));
    EXPECT_FALSE(VantrelAgentEventPayload::fromJson(json(R"({"runId":"r1","stream":"s"})")));
    EXPECT_FALSE(VantrelAgentEventPayload::fromJson(json(R"({"runId":"r1","stream":"s","data":{},"ts":1.5})")));
    EXPECT_TRUE(VantrelGatewayHealthOK::fromJson(json("{}"))->isHealthy());
    EXPECT_FALSE(VantrelChatSendResponse::fromJson(json(R"({"runId":"r"})")));
    const auto history = VantrelChatHistoryPayload::fromJson(json(R"({"sessionKey":"main"})"));
    ASSERT_TRUE(history);
    EXPECT_FALSE(history->messages);
    const auto mixed = VantrelChatHistoryPayload::fromJson(json(
        R"({"sessionKey":"main","messages":[{"role":"user","content":"a"},{"role":"user","content":"b"},{"content":"c"}]})"));
    EXPECT_EQ(ChatHistoryMessages::decodeMessages(*mixed->messages).size(), 2);
}

TEST(ChatSessionRecords, ModelChoiceSelectionIds)
{
    struct Case
    {
        const char *model, *provider, *name, *selection, *label;
    };
    const Case cases[] = {
        { "m", "p", "", "p/m", "p/m" },
        { "p/m", "p", " Name ", "p/m", "Name" },
        { "m", "  p ", "", "p/m", "p/m" },
        { "p/m", "P", "", "P/p/m", "P/p/m" },
        { " m ", "  ", "", " m ", " m " },
    };
    for (const Case &c : cases) {
        const VantrelChatModelChoice choice { QString::fromUtf8(c.model), QString::fromUtf8(c.name),
            QString::fromUtf8(c.provider), std::nullopt };
        EXPECT_EQ(choice.selectionID(), QString::fromUtf8(c.selection)) << c.model << " " << c.provider;
        EXPECT_EQ(choice.displayLabel(), QString::fromUtf8(c.label));
    }
    const VantrelChatModelChoice a { QStringLiteral("m"), QString(), QStringLiteral("p"), std::nullopt };
    const VantrelChatModelChoice b { QStringLiteral("m"), QString(), QStringLiteral(" p "), std::nullopt };
    EXPECT_EQ(a.id(), b.id());
    EXPECT_FALSE(a == b);

    EXPECT_FALSE(VantrelChatSessionsListResponse::fromJson(json("{}")));
    EXPECT_TRUE(VantrelChatSessionsListResponse::fromJson(json(R"({"sessions":[]})")));
    EXPECT_FALSE(VantrelChatSessionsListResponse::fromJson(json(R"({"sessions":[{"key":"k","updatedAt":"x"}]})")));
    EXPECT_TRUE(VantrelCloudMessage::fromJson(json(R"({"role":"user","content":"c"})")));
    EXPECT_FALSE(VantrelCloudMessage::fromJson(json(R"({"role":"user"})")));
}

TEST(ChatHistoryHelpers, ReconcileDedupeAndKeys)
{
    const auto msg = [](const char *text) { return *VantrelChatMessage::fromJson(json(text)); };
    const auto a = msg(R"({"role":"assistant","content":"A"})");
    const auto b = msg(R"({"role":"assistant","content":"B"})");
    auto incoming = QList<VantrelChatMessage> { msg(R"({"role":"assistant","content":"A"})"),
        msg(R"({"role":"assistant","content":"A"})") };
    const auto result = ChatHistoryMessages::reconcileMessageIDs({ a, b }, incoming);
    EXPECT_EQ(result[0].id, a.id);
    EXPECT_EQ(result[1].id, incoming[1].id);
    EXPECT_TRUE(ChatHistoryMessages::reconcileMessageIDs({ a }, {}).isEmpty());

    // Same history twice keeps all ids, equal messages matched in order.
    const QList<VantrelChatMessage> first { msg(R"({"role":"user","content":"same"})"),
        msg(R"({"role":"user","content":"same"})") };
    const QList<VantrelChatMessage> second { msg(R"({"role":"user","content":"same"})"),
        msg(R"({"role":"user","content":"same"})") };
    const auto again = ChatHistoryMessages::reconcileMessageIDs(first, second);
    EXPECT_EQ(again[0].id, first[0].id);
    EXPECT_EQ(again[1].id, first[1].id);

    EXPECT_FALSE(ChatHistoryMessages::messageIdentityKey(msg(R"({"role":"  ","content":"x"})")));
    EXPECT_FALSE(ChatHistoryMessages::messageIdentityKey(msg(R"({"role":"user"})")));
    EXPECT_EQ(
        ChatHistoryMessages::messageIdentityKey(msg(R"({"role":"User","content":[{"type":"TEXT","text":" x "}]})")),
        ChatHistoryMessages::messageIdentityKey(msg(R"({"role":"user","content":[{"text":"x"}]})")));

    const auto deduped = ChatHistoryMessages::dedupeMessages(
        { msg(R"({"role":"user","content":"t","timestamp":1})"), msg(R"({"role":"user","content":"t ","timestamp":1})"),
            msg(R"({"role":"user","content":"t"})"), msg(R"({"role":"user","content":"t"})") });
    EXPECT_EQ(deduped.size(), 3);

    // Cleaning touches user messages only; the role test lower-cases without trimming.
    const auto decoded = ChatHistoryMessages::decodeMessages({ json(R"({"role":"User","content":"[WebChat x] hi"})"),
        json(R"({"role":" user","content":"[WebChat x] hi"})") });
    EXPECT_EQ(decoded[0].content[0].text, std::optional<QString>(QStringLiteral("hi")));
    EXPECT_EQ(decoded[1].content[0].text, std::optional<QString>(QStringLiteral("[WebChat x] hi")));

    EXPECT_TRUE(
        ChatHistoryMessages::matchesCurrentSessionKey(QStringLiteral("agent:main:main"), QStringLiteral("Main ")));
    EXPECT_FALSE(ChatHistoryMessages::matchesCurrentSessionKey(QStringLiteral("agent:x:main"), QStringLiteral("main")));
    EXPECT_EQ(VantrelChatViewModel::normalizedSelectionID(QStringLiteral("  ")), QStringLiteral("__default__"));
}

} // namespace ChatRecordsTests
