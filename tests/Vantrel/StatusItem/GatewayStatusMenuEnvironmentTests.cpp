// The status menu's environment over a real connection to the development gateway: what the
// menu shows when it opens, and the session commands' round trip.
#include "Vantrel/State/AppState.h"
#include "Vantrel/StatusItem/GatewayStatusMenuEnvironment.h"

#include "DevGatewayFixture.h"
#include "MenuFakes.h"

#include <QSignalSpy>

using namespace vantrel;
using vantrel::test::waitUntil;

namespace {

class GatewayMenuEnvironment : public test::DevGatewayFixture
{
protected:
    void SetUp() override
    {
        DevGatewayFixture::SetUp();
        seedSessions();
        state = std::make_unique<AppState>(true);
        state->setConnectionMode(ConnectionMode::local);
        GatewayStatusMenuEnvironment::Hooks hooks;
        hooks.prompts = &prompts;
        hooks.gatewayPort = [] { return 19999; };
        hooks.controlChannel = &controlChannel();
        environment = makeGatewayStatusMenuEnvironment(*connection, *state, hooks);
        // The menu follows the channel, which proves its link as the app does at start.
        ASSERT_TRUE(test::runVoidTask(channel->configure()));
        ASSERT_TRUE(environment->channelState().isConnected());
        injector = std::make_unique<MenuSessionsInjector>(environment->services());
        injector->install(&menu);
    }

    int count(MenuRow::Kind kind) const
    {
        return int(
            std::count_if(menu.rows.begin(), menu.rows.end(), [kind](const MenuRow &r) { return r.kind == kind; }));
    }
    const MenuRow *sessionRow(const QString &key) const
    {
        for (const auto &r : menu.rows)
            if (r.kind == MenuRow::Kind::sessionRow && r.session->key == key)
                return &r;
        return nullptr;
    }
    void openAndWait()
    {
        injector->menuWillOpen();
        ASSERT_TRUE(waitUntil([&] { return !injector->isRefreshing() && count(MenuRow::Kind::nodeRow) > 1; }));
    }

    test::FakePrompts prompts;
    test::FakeMenu menu;
    std::unique_ptr<AppState> state;
    std::unique_ptr<GatewayStatusMenuEnvironment> environment;
    std::unique_ptr<MenuSessionsInjector> injector;
};

TEST_F(GatewayMenuEnvironment, AnOpeningShowsSessionsNodesUsageAndCost)
{
    openAndWait();
    // The sessions of the last day, the main one first; "global" is older than a day and
    // "unknown" has no time.
    EXPECT_EQ(count(MenuRow::Kind::sessionRow), 5);
    ASSERT_NE(sessionRow(QStringLiteral("agent:main:main")), nullptr);
    // Where the desktop draws the menu itself, the title carries the name and the figures.
    EXPECT_EQ(sessionRow(QStringLiteral("agent:main:main"))->title, QStringLiteral("Main  118k/200k \u00b7 2m ago"));
    EXPECT_EQ(sessionRow(QStringLiteral("agent:main:cron:daily-digest"))->title,
        QStringLiteral("agent:main:cron:daily-digest  9.6k/200k \u00b7 3h ago"));
    EXPECT_EQ(sessionRow(QStringLiteral("global")), nullptr);
    // The gateway row and the three connected nodes.
    EXPECT_EQ(count(MenuRow::Kind::nodeRow), 4);
    // Usage collapsed onto the default model's provider, with the others in its submenu.
    EXPECT_EQ(count(MenuRow::Kind::usageHeader), 1);
    EXPECT_EQ(count(MenuRow::Kind::usageRow), 1);
    EXPECT_NE(menu.find(QStringLiteral("Usage cost (30 days)")), nullptr);
    EXPECT_EQ(injector->nodesSection().gatewayEntry().remoteIp, QStringLiteral("127.0.0.1:19999"));
}

// The menu's loads go through the app's control channel: a failed cost load shows the link
// degraded with the channel's words, and the next request that succeeds brings it and the
// cost back.
TEST_F(GatewayMenuEnvironment, AFailedLoadDegradesTheLinkTheMenuShowsAndASuccessRestoresIt)
{
    gateway->failNextRequests(QStringLiteral("usage.cost"), 1);
    injector->menuWillOpen();
    const QString text = QStringLiteral("Gateway error: usage.cost: [UNAVAILABLE] usage.cost failed (scripted)");
    ASSERT_TRUE(waitUntil([&] { return !environment->channelState().isConnected(); }));
    EXPECT_EQ(environment->channelState(), (ControlChannelState { ControlChannelState::Kind::degraded, text }));
    EXPECT_EQ(menu.find(QStringLiteral("Usage cost (30 days)")), nullptr);

    ASSERT_TRUE(test::runTask(channel->health()));
    EXPECT_TRUE(environment->channelState().isConnected());
    // The open menu refreshes on the change and finds the cost this time.
    ASSERT_TRUE(waitUntil(
        [&] { return !injector->isRefreshing() && menu.find(QStringLiteral("Usage cost (30 days)")) != nullptr; }));
    EXPECT_TRUE(environment->channelState().isConnected());
}

TEST_F(GatewayMenuEnvironment, ResettingASessionGoesToTheGatewayAndReloads)
{
    openAndWait();
    const QString key = QStringLiteral("agent:main:discord:channel:dev");
    const int listed = requestsOf(QStringLiteral("sessions.list"));
    injector->actions().resetSession(QVariant(key));
    ASSERT_TRUE(waitUntil([&] { return requestsOf(QStringLiteral("sessions.reset")) == 1; }));
    ASSERT_TRUE(waitUntil([&] { return requestsOf(QStringLiteral("sessions.list")) > listed; }));
    EXPECT_TRUE(prompts.errors.isEmpty());
    EXPECT_EQ(prompts.asked.size(), 1);
}

TEST_F(GatewayMenuEnvironment, TheMainSessionCannotBeDeletedFromItsSubmenu)
{
    openAndWait();
    const MenuRow *main = sessionRow(QStringLiteral("agent:main:main"));
    ASSERT_NE(main, nullptr);
    for (const MenuRow &item : main->submenu->rows)
        EXPECT_NE(item.title, QStringLiteral("Delete Session")) << item.title.toStdString();
}

TEST_F(GatewayMenuEnvironment, AppStateChangesReachTheMenuContent)
{
    QSignalSpy changed(&environment->contentInputs(), &MenuContentInputs::changed);
    state->setIsPaused(true);
    EXPECT_TRUE(environment->contentInputs().isPaused());
    EXPECT_GE(changed.count(), 1);
    environment->contentInputs().setPaused(false);
    EXPECT_FALSE(state->isPaused());
    EXPECT_EQ(environment->contentInputs().health().state, HealthState::pending());
}

TEST_F(GatewayMenuEnvironment, TheConnectionSidesSinksReachTheStoresUntilTheEnvironmentGoes)
{
    WorkActivitySink::shared().handleJob(QStringLiteral("main"), QStringLiteral("started"));
    EXPECT_EQ(environment->activity().iconState(), IconState::workingMain(ActivityKind::job()));
    NodesErrorSink::shared().setLastError(QStringLiteral("node service failed"));
    EXPECT_EQ(environment->nodes().lastError(), QStringLiteral("node service failed"));
    injector.reset();
    environment.reset();
    WorkActivitySink::shared().handleJob(QStringLiteral("main"), QStringLiteral("started")); // dropped, no crash
}

} // namespace
