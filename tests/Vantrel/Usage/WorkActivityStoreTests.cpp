// The work-activity store: sessions, the current one and the icon state.
#include "Vantrel/Connection/ControlChannel.h"
#include "Vantrel/Usage/WorkActivityStore.h"

#include "../StatusItem/DevGatewayFixture.h"

#include <QSignalSpy>

using namespace vantrel;
using protocol::AnyCodable;
using vantrel::test::runTask;
using vantrel::test::waitUntil;

namespace {

IconState mainTool(ToolKind kind)
{
    return IconState::workingMain(ActivityKind::tool(kind));
}

struct Store
{
    Store()
        : store([this] {
            WorkActivityStore::Options o;
            o.toolResultGraceMs = 20;
            o.clock = [this] { return clock = clock.addMSecs(1); };
            return o;
        }())
    {
    }
    QDateTime clock = QDateTime::fromMSecsSinceEpoch(1'800'000'000'000LL, Qt::UTC);
    WorkActivityStore store;
};

TEST(WorkActivityStore, MainJobThenToolThenBackToTheJobAfterTheGrace)
{
    Store s;
    s.store.handleJob(QStringLiteral("main"), QStringLiteral("STREAMING"));
    EXPECT_EQ(s.store.iconState(), IconState::workingMain(ActivityKind::job())); // "main" is the main session
    s.store.handleTool(QStringLiteral("main"), QStringLiteral("start"), QStringLiteral("Bash"), std::nullopt,
        AnyCodable::Object { { QStringLiteral("command"), QStringLiteral("ls") } });
    EXPECT_EQ(s.store.iconState(), mainTool(ToolKind::bash));
    ASSERT_TRUE(s.store.lastToolLabel());
    EXPECT_EQ(s.store.current()->label, *s.store.lastToolLabel());
    s.store.handleTool(QStringLiteral("main"), QStringLiteral("result"), std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(s.store.iconState(), mainTool(ToolKind::bash)); // kept through the grace period
    ASSERT_TRUE(waitUntil([&] { return s.store.iconState() == IconState::workingMain(ActivityKind::job()); }));
    s.store.handleJob(QStringLiteral("main"), QStringLiteral("done"));
    EXPECT_TRUE(s.store.iconState().isIdle());
    EXPECT_FALSE(s.store.current());
}

TEST(WorkActivityStore, AStartWithinTheGraceKeepsTheNewTool)
{
    Store s;
    s.store.handleTool(
        QStringLiteral("x"), QStringLiteral("start"), QStringLiteral("read"), std::nullopt, std::nullopt);
    s.store.handleTool(QStringLiteral("x"), QStringLiteral("result"), std::nullopt, std::nullopt, std::nullopt);
    s.store.handleTool(
        QStringLiteral("x"), QStringLiteral("start"), QStringLiteral("edit"), std::nullopt, std::nullopt);
    // A result of another session, later: once its grace has run out, so has the first one.
    const auto before = s.store.lastToolUpdatedAt();
    s.store.handleTool(QStringLiteral("y"), QStringLiteral("result"), std::nullopt, std::nullopt, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return s.store.lastToolUpdatedAt() != before; }));
    EXPECT_EQ(s.store.iconState(), IconState::workingOther(ActivityKind::tool(ToolKind::edit)));
}

TEST(WorkActivityStore, TheMainSessionTakesTheFocusAndOthersNeverDisplaceIt)
{
    Store s;
    s.store.handleJob(QStringLiteral("other-a"), QStringLiteral("started"));
    EXPECT_EQ(s.store.current()->role, SessionRole::other);
    s.store.handleJob(QStringLiteral("agent:main:main"), QStringLiteral("started"));
    EXPECT_EQ(s.store.current()->role, SessionRole::main);
    s.store.handleJob(QStringLiteral("other-b"), QStringLiteral("started"));
    EXPECT_EQ(s.store.current()->role, SessionRole::main);
    s.store.handleJob(QStringLiteral("agent:main:main"), QStringLiteral("error"));
    // The later of the two others becomes current.
    EXPECT_EQ(s.store.currentActivity()->sessionKey, QStringLiteral("other-b"));
}

TEST(WorkActivityStore, MainKeyAndOverride)
{
    Store s;
    QSignalSpy changed(&s.store, &WorkActivitySource::changed);
    s.store.setMainSessionKey(QStringLiteral("  "));
    EXPECT_EQ(s.store.mainSessionKey(), QStringLiteral("agent:main:main"));
    EXPECT_EQ(changed.count(), 0); // unchanged: nobody told
    s.store.resolveIconState(IconOverrideSelection::mainEdit);
    EXPECT_EQ(s.store.iconState(), IconState::overridden(ActivityKind::tool(ToolKind::edit)));
    s.store.handleTool(QStringLiteral("s"), QStringLiteral("start"), std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(s.store.iconState(), IconState::workingOther(ActivityKind::tool(ToolKind::other)));
    EXPECT_EQ(WorkActivityStore::mapToolKind(QStringLiteral("Shell")), ToolKind::bash);
    EXPECT_EQ(WorkActivityStore::mapToolKind(std::nullopt), ToolKind::other);
}

class ActivityRoute : public test::DevGatewayFixture
{
};

TEST_F(ActivityRoute, TheControlChannelRoutesPushedToolEventsToTheStore)
{
    WorkActivityStore store;
    ControlChannel::Dependencies deps;
    deps.connection = connection.get();
    deps.connectionMode = [] { return ConnectionMode::local; };
    deps.nowMs = [] { return qint64(0); };
    deps.workActivity = &store;
    ControlChannel channel(deps);
    ASSERT_TRUE(test::runVoidTask(channel.configure()));
    ASSERT_TRUE(waitUntil([&] { return channel.state().kind == ControlChannel::ConnectionState::Kind::connected; }));
    gateway->broadcastEvent(QStringLiteral("agent"),
        AnyCodable(AnyCodable::Object { { QStringLiteral("runId"), QStringLiteral("r1") }, { QStringLiteral("seq"), 1 },
            { QStringLiteral("stream"), QStringLiteral("tool") }, { QStringLiteral("ts"), 1 },
            { QStringLiteral("data"),
                AnyCodable::Object { { QStringLiteral("sessionKey"), QStringLiteral("agent:main:main") },
                    { QStringLiteral("phase"), QStringLiteral("start") },
                    { QStringLiteral("name"), QStringLiteral("write") } } } }));
    ASSERT_TRUE(waitUntil([&] { return !store.iconState().isIdle(); }));
    EXPECT_EQ(store.iconState(), mainTool(ToolKind::write));
}

} // namespace
