// The onboarding flow headless: page orders, the clamp, Next's state, Next/Back/finish, the
// reconciliation when the mode or the first-run need changes, the page dots, the wizard's
// automatic advance, and the monitors that run only on their pages.
#include "Vantrel/Onboarding/OnboardingFlow.h"
#include "VantrelProtocol/Json.h"

#include "TestSupport.h"

#include <QTimer>

#include <gtest/gtest.h>

using namespace vantrel;
using namespace std::chrono_literals;
using vantrel::test::runVoidTask;
namespace P = OnboardingPage;

namespace {

// The flow's surroundings, counted. The wizard is finished through the configuration skip, so
// no gateway is involved here.
struct FlowRig
{
    ConnectionMode mode = ConnectionMode::local;
    bool signedIn = false;
    int registers = 0;
    int unregisters = 0;
    int discoveryStarts = 0;
    int discoveryStops = 0;
    int probes = 0;
    int finishes = 0;
    int kickoffs = 0;
    protocol::AnyCodable::Object config;
    QStringList wizardCalls;
    std::unique_ptr<OnboardingFlow> flow;

    explicit FlowRig(ConnectionMode initial = ConnectionMode::local)
        : mode(initial)
    {
        OnboardingFlow::Dependencies d;
        d.connectionMode = [this] { return mode; };
        d.isSignedIn = [this] { return signedIn; };
        d.registerPermissionMonitor = [this] { ++registers; };
        d.unregisterPermissionMonitor = [this] { ++unregisters; };
        d.startDiscovery = [this] { ++discoveryStarts; };
        d.stopDiscovery = [this] { ++discoveryStops; };
        d.refreshLocalGatewayProbe = [this] { ++probes; };
        d.finishOnboarding = [this] { ++finishes; };
        d.kickoffOnboardingChat = [this] { ++kickoffs; };
        d.discoveryStartDelay = 20ms;
        d.wizard.request = [this](QString method, protocol::AnyCodable::Object) -> QCoro::Task<QByteArray> {
            wizardCalls << method;
            co_return QByteArray(R"({"status":"cancelled"})");
        };
        d.wizard.activateLocalGateway = [] {};
        d.wizard.waitForGatewayReady = [](double) -> QCoro::Task<bool> { co_return false; };
        d.wizard.loadConfig = [this] { return config; };
        flow = std::make_unique<OnboardingFlow>(std::move(d));
    }

    void setMode(ConnectionMode next)
    {
        mode = next;
        flow->connectionModeDidChange();
    }
    void goTo(int position)
    {
        while (flow->currentPage() < position)
            flow->handleNext();
        while (flow->currentPage() > position)
            flow->handleBack();
    }
    void finishWizard()
    {
        config = protocol::Json::parse(QByteArrayLiteral(R"({"wizard":{"lastRunAt":"x"}})"))->asObject();
        ASSERT_TRUE(runVoidTask(flow->wizard().startIfNeeded(ConnectionMode::local, std::nullopt)));
    }
};

} // namespace

TEST(OnboardingFlow, PageOrders)
{
    const struct
    {
        ConnectionMode mode;
        bool chat;
        QList<int> order;
    } cases[] = {
        { ConnectionMode::unconfigured, false, { 0, 10, 1, 11, 9 } },
        { ConnectionMode::unconfigured, true, { 0, 10, 1, 11, 8, 9 } },
        { ConnectionMode::local, false, { 0, 10, 1, 3, 5, 11, 9 } },
        { ConnectionMode::local, true, { 0, 10, 1, 3, 5, 11, 8, 9 } },
        { ConnectionMode::cloud, false, { 0, 10, 5, 11, 9 } },
        { ConnectionMode::cloud, true, { 0, 10, 5, 11, 8, 9 } },
        { ConnectionMode::remote, false, { 0, 10, 5, 11, 9 } },
        { ConnectionMode::remote, true, { 0, 10, 5, 11, 8, 9 } },
    };
    for (const auto &c : cases)
        EXPECT_EQ(OnboardingFlow::pageOrder(c.mode, c.chat), c.order) << rawValue(c.mode).toStdString() << c.chat;

    // The first chat only in local mode while the workspace needs its ritual.
    for (ConnectionMode mode :
        { ConnectionMode::unconfigured, ConnectionMode::local, ConnectionMode::cloud, ConnectionMode::remote }) {
        FlowRig rig(mode);
        rig.flow->setNeedsBootstrap(true);
        EXPECT_EQ(rig.flow->activeOrder().contains(P::chat), mode == ConnectionMode::local);
        // The command-line tool and voice pages belong to no order.
        EXPECT_FALSE(rig.flow->activeOrder().contains(P::cli));
        EXPECT_FALSE(rig.flow->activeOrder().contains(P::voiceInput));
    }
}

TEST(OnboardingFlow, ClampAndWizardPosition)
{
    FlowRig rig;
    EXPECT_EQ(rig.flow->activePageIndex(-3), P::welcome);
    EXPECT_EQ(rig.flow->activePageIndex(3), P::wizard);
    EXPECT_EQ(rig.flow->activePageIndex(99), P::ready);
    EXPECT_EQ(rig.flow->wizardPageOrderIndex(), 3);
    rig.setMode(ConnectionMode::remote);
    EXPECT_FALSE(rig.flow->wizardPageOrderIndex());
}

TEST(OnboardingFlow, NextIsBlockedOnSignInAndUnfinishedWizard)
{
    FlowRig rig;
    EXPECT_TRUE(rig.flow->canAdvance());
    EXPECT_EQ(rig.flow->buttonTitle(), QStringLiteral("Next"));
    rig.flow->handleNext();
    ASSERT_EQ(rig.flow->activePage(), P::signIn);
    EXPECT_FALSE(rig.flow->canAdvance());
    int navigation = 0;
    QObject::connect(rig.flow.get(), &OnboardingFlow::navigationChanged, rig.flow.get(), [&] { ++navigation; });
    rig.signedIn = true;
    rig.flow->authStateDidChange();
    EXPECT_GT(navigation, 0);
    EXPECT_TRUE(rig.flow->canAdvance());
    rig.flow->handleNext();
    rig.flow->handleNext();
    ASSERT_EQ(rig.flow->activePage(), P::wizard);
    EXPECT_TRUE(rig.flow->isWizardBlocking());
    EXPECT_FALSE(rig.flow->canAdvance());
    // Next does nothing while the wizard blocks; Back works.
    rig.flow->handleNext();
    EXPECT_EQ(rig.flow->activePage(), P::wizard);
    rig.flow->handleBack();
    EXPECT_EQ(rig.flow->activePage(), P::connection);
}

TEST(OnboardingFlow, DotsPastTheWizardWaitForIt)
{
    FlowRig rig;
    rig.signedIn = true;
    for (int position = 0; position < 7; ++position)
        EXPECT_EQ(rig.flow->isPageDotEnabled(position), position <= 3) << position;
    rig.flow->selectPosition(5);
    EXPECT_EQ(rig.flow->currentPage(), 0);
    rig.flow->selectPosition(3);
    EXPECT_EQ(rig.flow->currentPage(), 3);
    rig.finishWizard();
    for (int position = 0; position < 7; ++position)
        EXPECT_TRUE(rig.flow->isPageDotEnabled(position));
}

TEST(OnboardingFlow, DotsPastTheSignInPageWaitForTheAccount)
{
    // In every mode the dots stop at the sign-in page while signed out (finishing needs it),
    // and all open once signed in (the wizard done).
    for (ConnectionMode mode :
        { ConnectionMode::unconfigured, ConnectionMode::local, ConnectionMode::cloud, ConnectionMode::remote }) {
        FlowRig rig(mode);
        rig.finishWizard();
        SCOPED_TRACE(rawValue(mode).toStdString());
        const int count = int(rig.flow->activeOrder().size());
        for (int position = 0; position < count; ++position)
            EXPECT_EQ(rig.flow->isPageDotEnabled(position), position <= 1) << position;
        rig.flow->selectPosition(2);
        EXPECT_EQ(rig.flow->currentPage(), 0);
        rig.signedIn = true;
        for (int position = 0; position < count; ++position)
            EXPECT_TRUE(rig.flow->isPageDotEnabled(position)) << position;
        rig.flow->selectPosition(count - 1);
        EXPECT_EQ(rig.flow->activePage(), P::ready);
    }
}

TEST(OnboardingFlow, FinishSignedOutGoesToTheSignInPageAndBack)
{
    FlowRig rig(ConnectionMode::remote);
    rig.signedIn = true;
    rig.goTo(4);
    ASSERT_EQ(rig.flow->activePage(), P::ready);
    // The session ended on the way: Finish shows the sign-in page, with the reason.
    rig.signedIn = false;
    rig.flow->authStateDidChange();
    int told = 0;
    QObject::connect(rig.flow.get(), &OnboardingFlow::signInNeededToFinish, rig.flow.get(), [&] { ++told; });
    EXPECT_EQ(rig.flow->buttonTitle(), QStringLiteral("Finish"));
    EXPECT_TRUE(rig.flow->canAdvance());
    rig.flow->handleNext();
    EXPECT_EQ(rig.finishes, 0);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(rig.flow->activePage(), P::signIn);
    // Signed in there, Next goes back to the page Finish was pressed on, and Finish finishes.
    rig.signedIn = true;
    rig.flow->handleNext();
    EXPECT_EQ(rig.flow->activePage(), P::ready);
    rig.flow->handleNext();
    EXPECT_EQ(rig.finishes, 1);
    // A dot taken from the sign-in page forgets the way back: Next is the next page again.
    rig.signedIn = false;
    rig.flow->goToSignIn();
    EXPECT_EQ(rig.flow->activePage(), P::signIn);
    rig.flow->selectPosition(0);
    rig.signedIn = true;
    rig.goTo(1);
    rig.flow->handleNext();
    EXPECT_EQ(rig.flow->activePage(), P::permissions);
}

TEST(OnboardingFlow, WizardDoneMovesOnOnlyFromTheWizardPage)
{
    {
        FlowRig rig;
        rig.signedIn = true;
        rig.flow->selectPosition(3);
        rig.finishWizard();
        EXPECT_EQ(rig.flow->activePage(), P::permissions);
    }
    {
        FlowRig rig;
        rig.signedIn = true;
        rig.flow->selectPosition(2);
        rig.finishWizard();
        EXPECT_EQ(rig.flow->activePage(), P::connection);
    }
}

TEST(OnboardingFlow, FinishOnTheLastPosition)
{
    FlowRig rig(ConnectionMode::remote);
    rig.signedIn = true;
    rig.goTo(4);
    EXPECT_EQ(rig.flow->buttonTitle(), QStringLiteral("Finish"));
    EXPECT_EQ(rig.finishes, 0);
    rig.flow->handleNext();
    EXPECT_EQ(rig.finishes, 1);
    EXPECT_EQ(rig.flow->currentPage(), 4);
    rig.goTo(0);
    rig.flow->handleBack();
    EXPECT_EQ(rig.flow->currentPage(), 0);
}

TEST(OnboardingFlow, ModeChangesKeepThePositionClamped)
{
    {
        FlowRig rig(ConnectionMode::unconfigured);
        rig.signedIn = true;
        rig.flow->selectPosition(2);
        rig.setMode(ConnectionMode::local);
        EXPECT_EQ(rig.flow->currentPage(), 2);
        EXPECT_EQ(rig.flow->activePage(), P::connection);
    }
    {
        FlowRig rig;
        rig.signedIn = true;
        rig.flow->selectPosition(2);
        rig.setMode(ConnectionMode::remote);
        EXPECT_EQ(rig.flow->activePage(), P::permissions);
        // No position change, so no permission-monitor update.
        EXPECT_EQ(rig.registers, 0);
    }
    {
        FlowRig rig;
        rig.signedIn = true;
        rig.finishWizard();
        rig.flow->selectPosition(6);
        ASSERT_EQ(rig.flow->activePage(), P::ready);
        rig.setMode(ConnectionMode::unconfigured);
        EXPECT_EQ(rig.flow->currentPage(), 4);
        EXPECT_EQ(rig.flow->activePage(), P::ready);
    }
    // Direct reconciliation: a page not in the order goes to the first later page number.
    FlowRig rig(ConnectionMode::remote);
    rig.flow->reconcilePageForModeChange(P::wizard);
    EXPECT_EQ(rig.flow->activePage(), P::signIn);
    rig.flow->reconcilePageForModeChange(P::connectTools);
    EXPECT_EQ(rig.flow->activePage(), P::connectTools);
    rig.flow->reconcilePageForModeChange(12);
    EXPECT_EQ(rig.flow->activePage(), P::ready);
}

TEST(OnboardingFlow, FirstRunNeedChangesTheOrder)
{
    FlowRig rig;
    rig.signedIn = true;
    rig.finishWizard();
    rig.flow->setNeedsBootstrap(true);
    rig.flow->selectPosition(7);
    ASSERT_EQ(rig.flow->activePage(), P::ready);
    bool animated = true;
    QObject::connect(
        rig.flow.get(), &OnboardingFlow::currentPageChanged, rig.flow.get(), [&](bool a) { animated = a; });
    rig.flow->setNeedsBootstrap(false);
    EXPECT_EQ(rig.flow->currentPage(), 6);
    EXPECT_FALSE(animated);
    EXPECT_EQ(rig.flow->activePage(), P::ready);

    // Back on: the position stays, and the first chat now stands there.
    rig.flow->setNeedsBootstrap(true);
    EXPECT_EQ(rig.flow->currentPage(), 6);
    EXPECT_EQ(rig.flow->activePage(), P::chat);
    rig.flow->setNeedsBootstrap(false);
    EXPECT_EQ(rig.flow->activePage(), P::ready);
}

TEST(OnboardingFlow, PermissionMonitoringFollowsThePermissionsPage)
{
    FlowRig rig(ConnectionMode::remote);
    rig.signedIn = true;
    rig.flow->appear();
    rig.goTo(2);
    EXPECT_EQ(rig.registers, 1);
    EXPECT_TRUE(rig.flow->monitoringPermissions());
    rig.goTo(3);
    EXPECT_EQ(rig.unregisters, 1);
    rig.goTo(2);
    rig.flow->disappear();
    rig.flow->disappear();
    EXPECT_EQ(rig.registers, 2);
    EXPECT_EQ(rig.unregisters, 2);
}

TEST(OnboardingFlow, DiscoveryStartsOnlyAfterADelayOnTheConnectionPage)
{
    FlowRig rig(ConnectionMode::unconfigured);
    rig.signedIn = true;
    rig.flow->appear();
    // A quick pass starts nothing.
    rig.goTo(2);
    rig.goTo(3);
    // Every timer armed by the quick pass has had its turn.
    test::runPastArmedTimers({ rig.flow.get() });
    EXPECT_EQ(rig.discoveryStarts, 0);
    EXPECT_EQ(rig.probes, 0);
    EXPECT_EQ(rig.discoveryStops, 1);

    rig.goTo(2);
    ASSERT_TRUE(test::waitUntil([&] { return rig.discoveryStarts == 1; }));
    EXPECT_EQ(rig.probes, 1);
    rig.flow->disappear();
    EXPECT_EQ(rig.discoveryStops, 2);
    EXPECT_FALSE(rig.flow->monitoringDiscovery());
}

TEST(OnboardingFlow, FirstChatKickoffOnce)
{
    FlowRig rig;
    rig.signedIn = true;
    rig.finishWizard();
    rig.flow->setNeedsBootstrap(true);
    rig.goTo(6);
    ASSERT_EQ(rig.flow->activePage(), P::chat);
    EXPECT_EQ(rig.kickoffs, 1);
    rig.goTo(5);
    rig.goTo(6);
    EXPECT_EQ(rig.kickoffs, 1);
    // Still in need of its ritual: re-armed.
    rig.flow->setNeedsBootstrap(true);
    rig.goTo(5);
    rig.goTo(6);
    EXPECT_EQ(rig.kickoffs, 2);
}

TEST(OnboardingFlow, DisappearWithoutAWizardSessionSendsNothing)
{
    FlowRig rig;
    rig.flow->disappear();
    EXPECT_TRUE(rig.wizardCalls.isEmpty());
}
