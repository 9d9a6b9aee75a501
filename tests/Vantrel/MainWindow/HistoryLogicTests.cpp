// The history's logic without widgets: which pushes refresh it, the folding of the main
// session, synced conversations as entries, the search with pins, the key a row opens, the
// host rule for the gateway's session list and the share text.
#include "Vantrel/Connection/HistoryRefreshPolicy.h"
#include "Vantrel/MainWindow/HistorySessionList.h"
#include "Vantrel/MainWindow/HistorySessionRow.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using chat::VantrelChatSessionEntry;
using chat::VantrelCloudChat;
using protocol::AnyCodable;

VantrelChatSessionEntry entry(const QString &key, std::optional<double> updatedAt = std::nullopt,
    std::optional<QString> displayName = std::nullopt)
{
    VantrelChatSessionEntry e;
    e.key = key;
    e.updatedAt = updatedAt;
    e.displayName = std::move(displayName);
    return e;
}

QStringList keys(const QList<VantrelChatSessionEntry> &entries)
{
    QStringList out;
    for (const auto &e : entries)
        out << e.key;
    return out;
}

GatewayPush chatEvent(std::optional<AnyCodable> payload, const QString &name = QStringLiteral("chat"))
{
    protocol::EventFrame frame;
    frame.event = name;
    frame.payload = std::move(payload);
    return GatewayPush::event(std::move(frame));
}

AnyCodable stateOf(AnyCodable value)
{
    return AnyCodable(AnyCodable::Object { { QStringLiteral("state"), std::move(value) },
        { QStringLiteral("sessionKey"), QStringLiteral("agent:main:main") } });
}

TEST(HistoryRefreshPolicy, RefreshesOnHelloGapAndTheEndOfAnyChatRun)
{
    EXPECT_TRUE(HistoryRefreshPolicy::shouldRefresh(GatewayPush::snapshot(protocol::HelloOk {})));
    EXPECT_TRUE(HistoryRefreshPolicy::shouldRefresh(GatewayPush::seqGap(4, 9)));
    const struct
    {
        std::optional<AnyCodable> payload;
        QString name;
        bool refresh;
    } cases[] = {
        { stateOf(QStringLiteral("final")), QStringLiteral("chat"), true },
        { stateOf(QStringLiteral(" Final \n")), QStringLiteral("chat"), true },
        { stateOf(QStringLiteral("ABORTED")), QStringLiteral("chat"), true },
        { stateOf(QStringLiteral("error")), QStringLiteral("chat"), true },
        { stateOf(QStringLiteral("delta")), QStringLiteral("chat"), false },
        { stateOf(AnyCodable(qint64(3))), QStringLiteral("chat"), false },
        { std::nullopt, QStringLiteral("chat"), false },
        { AnyCodable(AnyCodable::Array { QStringLiteral("final") }), QStringLiteral("chat"), false },
        { AnyCodable(AnyCodable::Object {}), QStringLiteral("chat"), false },
        { stateOf(QStringLiteral("final")), QStringLiteral("Chat"), false },
        { stateOf(QStringLiteral("final")), QStringLiteral("agent"), false },
    };
    for (const auto &c : cases)
        EXPECT_EQ(HistoryRefreshPolicy::shouldRefresh(chatEvent(c.payload, c.name)), c.refresh)
            << c.name.toStdString() << " " << (c.payload ? "payload" : "none");
}

TEST(HistorySessionList, MatchesTheMainSessionByItsOwnRule)
{
    using HistorySessionList::matchesMainSession;
    EXPECT_TRUE(matchesMainSession(QStringLiteral("agent:main:main"), QStringLiteral("agent:main:main")));
    EXPECT_TRUE(matchesMainSession(QStringLiteral("main"), QStringLiteral("agent:main:main")));
    EXPECT_TRUE(matchesMainSession(QStringLiteral(" agent:main:main\n"), QStringLiteral("agent:main:main")));
    EXPECT_TRUE(matchesMainSession(QStringLiteral("agent:main:main"), QStringLiteral("main")));
    // "global" is its own main session: "main" is then an ordinary session.
    EXPECT_FALSE(matchesMainSession(QStringLiteral("main"), QStringLiteral("global")));
    EXPECT_TRUE(matchesMainSession(QStringLiteral("global"), QStringLiteral("global")));
    EXPECT_FALSE(matchesMainSession(QStringLiteral("  "), QStringLiteral("agent:main:main")));
    EXPECT_FALSE(matchesMainSession(QStringLiteral("agent:main:other"), QStringLiteral("agent:main:main")));
    EXPECT_EQ(HistorySessionList::canonicalMainSessionKey(QStringLiteral(" \t")), QStringLiteral("agent:main:main"));
}

TEST(HistorySessionList, FoldsTheMainSessionIntoOneEntryNewestFirst)
{
    using HistorySessionList::normalized;
    // The exact key wins over a newer alias and keeps its own time.
    const auto folded = normalized({ entry(QStringLiteral("main"), 500), entry(QStringLiteral("a"), 300),
                                       entry(QStringLiteral("agent:main:main"), 200), entry(QStringLiteral("b"), 100) },
        QStringLiteral("agent:main:main"));
    EXPECT_EQ(
        keys(folded), (QStringList { QStringLiteral("a"), QStringLiteral("agent:main:main"), QStringLiteral("b") }));
    EXPECT_EQ(folded[1].updatedAt.value_or(-1), 200.0);

    // Only an alias: it stays under its own key.
    EXPECT_EQ(keys(normalized({ entry(QStringLiteral("main"), 1) }, QStringLiteral("agent:main:main"))),
        QStringList { QStringLiteral("main") });
    // "global": "main" is ordinary.
    EXPECT_EQ(keys(normalized(
                  { entry(QStringLiteral("main"), 2), entry(QStringLiteral("global"), 1) }, QStringLiteral("global"))),
        (QStringList { QStringLiteral("main"), QStringLiteral("global") }));
    // A blank main key means "agent:main:main"; blanks around a key make it an alias.
    EXPECT_EQ(keys(normalized({ entry(QStringLiteral(" agent:main:main "), 9), entry(QStringLiteral("main"), 1) },
                  QStringLiteral("  "))),
        QStringList { QStringLiteral(" agent:main:main ") });
    // Two exact entries: the newer; equal times: the first.
    auto first = entry(QStringLiteral("main"), 100, QStringLiteral("first"));
    auto second = entry(QStringLiteral("main"), 200, QStringLiteral("second"));
    EXPECT_EQ(normalized({ first, second }, QStringLiteral("main")).value(0).displayName.value_or(QString()),
        QStringLiteral("second"));
    second.updatedAt = 100;
    EXPECT_EQ(normalized({ first, second }, QStringLiteral("main")).value(0).displayName.value_or(QString()),
        QStringLiteral("first"));
    // Blank keys are kept and never taken as the main session; entries without a time sort last
    // in their order, the main entry after the others of its time.
    const auto mixed = normalized({ entry(QStringLiteral("x")), entry(QStringLiteral(" ")),
                                      entry(QStringLiteral("y"), 5), entry(QStringLiteral("agent:main:main")) },
        QStringLiteral("agent:main:main"));
    EXPECT_EQ(keys(mixed),
        (QStringList {
            QStringLiteral("y"), QStringLiteral("x"), QStringLiteral(" "), QStringLiteral("agent:main:main") }));
}

TEST(HistorySessionList, SyncedConversationsNotMirroredLocallyBecomeEntries)
{
    VantrelCloudChat mirrored;
    mirrored.id = QStringLiteral("c1");
    mirrored.title = QStringLiteral("Mirrored");
    mirrored.macSessionKey = QStringLiteral("agent:main:main");
    VantrelCloudChat untitled;
    untitled.id = QStringLiteral("c2");
    VantrelCloudChat other;
    other.id = QStringLiteral("c3");
    other.title = QStringLiteral("Lisbon");
    other.updatedAt = 1'765'700'000'000.0;
    other.macSessionKey = QStringLiteral("chat-1");
    const auto cloud = HistorySessionList::cloudOnlyEntries(
        { entry(QStringLiteral("agent:main:main"), 1) }, { mirrored, untitled, other });
    ASSERT_EQ(keys(cloud), (QStringList { QStringLiteral("cloud:c2"), QStringLiteral("cloud:c3") }));
    EXPECT_EQ(cloud[0].displayName.value_or(QString()), QStringLiteral("Cloud Chat"));
    EXPECT_EQ(cloud[0].updatedAt.value_or(-1), 0.0);
    EXPECT_EQ(cloud[1].displayName.value_or(QString()), QStringLiteral("Lisbon"));
    EXPECT_EQ(cloud[1].updatedAt.value_or(-1), 1'765'700'000'000.0);
    EXPECT_FALSE(cloud[1].model.has_value());
}

TEST(HistorySessionList, SearchLooksAtNameElseSubjectElseKeyAndPinsComeFirst)
{
    auto named = entry(QStringLiteral("k1"), 3, QStringLiteral("Dinner Plans"));
    auto subject = entry(QStringLiteral("k2"), 2);
    subject.subject = QStringLiteral("Book club");
    auto derived = entry(QStringLiteral("k3"), 1);
    derived.derivedTitle = QStringLiteral("dinner with friends");
    VantrelCloudChat synced;
    synced.id = QStringLiteral("zz");
    const auto cloud = HistorySessionList::cloudOnlyEntries({}, { synced });
    const QSet<QString> pins { QStringLiteral("k2"), QStringLiteral("cloud:zz") };
    using HistorySessionList::filtered;
    EXPECT_EQ(keys(filtered({ named, subject, derived }, cloud, QString(), pins)),
        (QStringList { QStringLiteral("k2"), QStringLiteral("cloud:zz"), QStringLiteral("k1"), QStringLiteral("k3") }));
    // The derived title is not searched.
    EXPECT_EQ(keys(filtered({ named, subject, derived }, cloud, QStringLiteral("DINNER"), pins)),
        QStringList { QStringLiteral("k1") });
    EXPECT_EQ(keys(filtered({ named, subject, derived }, cloud, QStringLiteral("book"), pins)),
        QStringList { QStringLiteral("k2") });
    EXPECT_EQ(keys(filtered({ named, subject, derived }, cloud, QStringLiteral("k3"), pins)),
        QStringList { QStringLiteral("k3") });
    EXPECT_TRUE(filtered({ named }, {}, QStringLiteral("nothing"), pins).isEmpty());
}

TEST(HistorySessionList, OpensTheCanonicalMainKeyOrTheTrimmedKey)
{
    using HistorySessionList::selectionKey;
    EXPECT_EQ(
        selectionKey(QStringLiteral("main"), QStringLiteral("agent:main:main")), QStringLiteral("agent:main:main"));
    EXPECT_EQ(
        selectionKey(QStringLiteral(" chat-17 \n"), QStringLiteral("agent:main:main")), QStringLiteral("chat-17"));
    EXPECT_EQ(selectionKey(QStringLiteral("cloud:c2"), QString()), QStringLiteral("cloud:c2"));
    EXPECT_EQ(selectionKey(QStringLiteral("main"), QStringLiteral("global")), QStringLiteral("main"));
}

TEST(HistorySessionList, AsksTheSessionListOnlyFromAGatewayOnThisMachine)
{
    const struct
    {
        ConnectionMode mode;
        std::optional<QUrl> url;
        bool asks;
    } cases[] = {
        { ConnectionMode::local, std::nullopt, true },
        { ConnectionMode::local, QUrl(QStringLiteral("ws://127.0.0.1:18789")), true },
        { ConnectionMode::local, QUrl(QStringLiteral("ws://localhost:18789")), true },
        { ConnectionMode::local, QUrl(QStringLiteral("ws://[::1]:18789")), true },
        { ConnectionMode::unconfigured, QUrl(QStringLiteral("ws://0.0.0.0:18789")), true },
        { ConnectionMode::local, QUrl(QStringLiteral("file:///run/gateway.sock")), true },
        { ConnectionMode::cloud, QUrl(QStringLiteral("wss://gateway.vantrel.ai")), false },
        { ConnectionMode::local, QUrl(QStringLiteral("ws://192.168.1.20:18789")), false },
        { ConnectionMode::remote, QUrl(QStringLiteral("ws://127.0.0.1:18789")), false },
        { ConnectionMode::remote, std::nullopt, false },
    };
    for (const auto &c : cases)
        EXPECT_EQ(HistorySessionList::asksForSessionsList(c.mode, c.url), c.asks)
            << rawValue(c.mode).toStdString() << " " << (c.url ? c.url->toString().toStdString() : "none");
}

TEST(HistorySessionList, ShareTextAndPreviewLine)
{
    auto e = entry(QStringLiteral("agent:main:whatsapp:group:family"), 1, QStringLiteral("Family group"));
    e.derivedTitle = QStringLiteral("[Sun 2026-12-13 18:02 CET] Who is bringing dessert?");
    EXPECT_EQ(HistorySessionList::shareText(e), QStringLiteral("Vantrel conversation: Family group"));

    using HistorySessionRow::previewText;
    EXPECT_EQ(previewText(e, false), QStringLiteral("Local conversation"));
    EXPECT_EQ(previewText(e, true), QStringLiteral("From vantrel.ai"));
    e.subject = QStringLiteral("Family group");
    e.model = QStringLiteral("anthropic/claude-opus-4-6");
    EXPECT_NE(previewText(e, false), QStringLiteral("Family group"));
    EXPECT_NE(previewText(e, false), QStringLiteral("Local conversation"));
    e.subject = QStringLiteral("Family");
    EXPECT_EQ(previewText(e, false), QStringLiteral("Family"));
    e.subject = QString();
    e.model.reset();
    EXPECT_EQ(previewText(e, false), QStringLiteral("Local conversation"));
}

} // namespace
} // namespace vantrel
