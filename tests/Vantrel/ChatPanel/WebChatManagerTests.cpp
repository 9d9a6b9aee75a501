// The chat panel's manager and its controllers against the development gateway on loopback,
// with real panel windows (offscreen): toggling, replacing, the main window hand-over, closing,
// the injected send with its delay and cancellation, and the shared thinking level.
#include "DevGateway.h"
#include "Vantrel/Chat/MacGatewayChatTransport.h"
#include "Vantrel/ChatPanel/PanelChatLogic.h"
#include "Vantrel/ChatPanel/WebChatManager.h"
#include "Vantrel/ChatPanel/Widgets/WebChatPanel.h"
#include "Vantrel/Connection/ChatPanelTunnels.h"
#include "Vantrel/Platform/UserDefaults.h"
#include "Vantrel/State/VisibleChatSession.h"
#include "VantrelKit/Lifetime/SharedInstance.h"

#include "../Support/LoopbackGatewayConnection.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace WebChatManagerTests {

using namespace vantrel;
using vantrel::devgateway::DevGateway;
using vantrel::test::runVoidTask;
using vantrel::test::waitUntil;

namespace {

const QString mainKey = QStringLiteral("agent:main:main");

struct Fixture
{
    Fixture()
    {
        gateway.reset(DevGateway::start(0, token, QString()));
        connection = test::loopbackConnection(GatewayEndpointConfig { gateway->url(), token, std::nullopt });
        WebChatManager::Dependencies deps;
        deps.makeController = [this](const QString &key) {
            ++made;
            WebChatHostWindowController::Dependencies d;
            d.defaults = defaults;
            d.chatOptions.readinessRetryDelayMs = 10;
            d.prepareGateway = [this]() -> QCoro::Task<bool> {
                ++readinessWaits;
                auto copy = gatewayReady; // a copy: co_return moves from what it names
                co_return copy;
            };
            d.makeWindow = WebChatPanel::factory([] {
                WebChatPanel::Options options;
                options.animate = false;
                options.availableArea = [] { return std::optional<QRect>(QRect(0, 0, 1600, 1000)); };
                options.environment.playSendSound = [] {};
                options.environment.chooseFiles = [](QWidget *) -> QCoro::Task<QList<QUrl>> { co_return {}; };
                return options;
            });
            return std::make_unique<WebChatHostWindowController>(
                key, std::make_shared<MacGatewayChatTransport>(*connection), std::move(d));
        };
        deps.mainSessionKey = []() -> QCoro::Task<QString> { co_return mainKey; };
        deps.showInMainWindow = [this](const QString &key) { mainWindowShows << key; };
        manager = std::make_unique<WebChatManager>(std::move(deps));
        QObject::connect(manager.get(), &WebChatManager::panelVisibilityChanged, manager.get(),
            [this](bool visible) { visibility << visible; });
    }
    ~Fixture()
    {
        // Shutting the channel down fails its waiters, so what the test left running (a history
        // load, a readiness retry) finishes instead of staying suspended.
        test::runVoidTask(connection->shutdown());
        manager.reset();
    }

    int sends() const { return gateway->receivedMethods().count(QStringLiteral("chat.send")); }
    QString lastSentMessage() const
    {
        const auto &all = gateway->state().lastParams;
        const auto it = all.find(QStringLiteral("chat.send"));
        if (it == all.end())
            return QString();
        const auto *message = it->second.find(QStringLiteral("message"));
        return message ? message->asString() : QString();
    }

    test::IsolatedEnvironment isolated;
    const QString token = QStringLiteral("test-token");
    std::unique_ptr<DevGateway> gateway;
    std::unique_ptr<GatewayConnection> connection;
    std::shared_ptr<UserDefaults> defaults = std::make_shared<UserDefaults>();
    std::unique_ptr<WebChatManager> manager;
    QList<bool> visibility;
    QStringList mainWindowShows;
    int made = 0;
    int readinessWaits = 0;
    bool gatewayReady = true;
};

} // namespace

TEST(WebChatManager, ToggleShowsHidesAndShowsTheSameConversation)
{
    Fixture f;
    f.manager->togglePanel(mainKey);
    ASSERT_TRUE(f.manager->panelController());
    EXPECT_TRUE(f.manager->isPanelVisible());
    EXPECT_EQ(f.manager->panelSessionKey(), mainKey);
    auto *panel = dynamic_cast<WebChatPanel *>(f.manager->panelController()->window());
    ASSERT_TRUE(panel);
    // Centred on the available area, 440 × 600, whatever the anchor.
    EXPECT_EQ(panel->geometry(), QRect(580, 200, 440, 600));
    f.manager->panelController()->viewModel()->setInput(QStringLiteral("draft"));

    f.manager->togglePanel(mainKey);
    EXPECT_FALSE(f.manager->isPanelVisible());
    ASSERT_TRUE(f.manager->panelController());
    f.manager->togglePanel(mainKey);
    EXPECT_TRUE(f.manager->isPanelVisible());
    EXPECT_EQ(f.made, 1);
    EXPECT_EQ(f.manager->panelController()->viewModel()->input(), QStringLiteral("draft"));
    // Closing reports false twice: once as visibility, once as closed.
    EXPECT_EQ(f.visibility, (QList<bool> { true, false, false, true }));
}

TEST(WebChatManager, AnotherSessionReplacesThePanel)
{
    Fixture f;
    f.manager->togglePanel(mainKey);
    QPointer<WebChatHostWindowController> first(f.manager->panelController());
    f.manager->togglePanel(QStringLiteral("other"));
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(f.made, 2);
    EXPECT_EQ(f.manager->panelSessionKey(), QStringLiteral("other"));
    EXPECT_TRUE(f.manager->isPanelVisible());
    EXPECT_EQ(f.visibility, (QList<bool> { true, false, false, true }));
}

TEST(WebChatManager, ShowPanelNeverHidesAndResolvesTheMainSession)
{
    Fixture f;
    ASSERT_TRUE(runVoidTask(f.manager->performShowPanel({})));
    EXPECT_EQ(f.manager->panelSessionKey(), mainKey);
    ASSERT_TRUE(runVoidTask(f.manager->performShowPanel({})));
    EXPECT_TRUE(f.manager->isPanelVisible());
    EXPECT_EQ(f.made, 1);
    EXPECT_EQ(f.visibility, (QList<bool> { true, true }));
}

TEST(WebChatManager, ShowInTheMainWindowHidesButKeepsThePanel)
{
    Fixture f;
    f.manager->togglePanel(mainKey);
    f.manager->show(QStringLiteral("task-session"));
    EXPECT_EQ(f.mainWindowShows, QStringList { QStringLiteral("task-session") });
    EXPECT_FALSE(f.manager->isPanelVisible());
    ASSERT_TRUE(f.manager->panelController());
    f.manager->togglePanel(mainKey);
    EXPECT_TRUE(f.manager->isPanelVisible());
    EXPECT_EQ(f.made, 1);
}

TEST(WebChatManager, CloseAndResetForgetThePanel)
{
    Fixture f;
    f.manager->close();
    f.manager->resetTunnels();
    EXPECT_TRUE(f.visibility.isEmpty());
    f.manager->togglePanel(mainKey);
    f.manager->close();
    EXPECT_FALSE(f.manager->panelController());
    EXPECT_FALSE(f.manager->panelSessionKey().has_value());
    // A mode change reaches the manager through the tunnels hook.
    f.manager->togglePanel(mainKey);
    std::shared_ptr<ChatPanelTunnels> tunnels = WebChatManager::tunnels(*f.manager);
    tunnels->resetTunnels();
    EXPECT_FALSE(f.manager->panelController());
    f.manager.reset();
    tunnels->resetTunnels(); // the manager is gone: nothing happens
}

TEST(WebChatManager, ReportsTheSessionOnScreen)
{
    VisibleChatSession visible;
    SharedInstance<VisibleChatSession>::Scoped visibleScope(visible);
    visible.reportMainWindow(QStringLiteral("window-session"));
    Fixture f;
    f.manager->togglePanel(mainKey);
    EXPECT_TRUE(visible.isChatPanelVisible());
    EXPECT_EQ(visible.sessionKey(), mainKey);
    f.manager->togglePanel(mainKey); // hidden, kept
    EXPECT_FALSE(visible.isChatPanelVisible());
    EXPECT_EQ(visible.sessionKey(), QStringLiteral("window-session"));
    f.manager->togglePanel(QStringLiteral("other"));
    EXPECT_EQ(visible.sessionKey(), QStringLiteral("other"));
    f.manager->show(QStringLiteral("task-session")); // handed to the main window: the panel hides
    EXPECT_FALSE(visible.isChatPanelVisible());
    f.manager->togglePanel(QStringLiteral("other"));
    EXPECT_EQ(visible.sessionKey(), QStringLiteral("other"));
    f.manager->close();
    EXPECT_FALSE(visible.isChatPanelVisible());
    EXPECT_EQ(visible.chatPanelSessionKey(), std::nullopt);
}

TEST(WebChatManager, BlankInjectedMessageOnlyShowsThePanel)
{
    Fixture f;
    ASSERT_TRUE(runVoidTask(f.manager->performShowPanelWithMessage(QStringLiteral(" \n\t "), 0, {})));
    EXPECT_TRUE(f.manager->isPanelVisible());
    EXPECT_EQ(f.manager->panelController()->viewModel()->input(), QString());
    EXPECT_FALSE(f.manager->panelController()->injectAndSend(QStringLiteral("  "), 1));
    EXPECT_EQ(f.readinessWaits, 0);
}

TEST(WebChatManager, InjectedMessageIsSentAfterTheReadinessWait)
{
    Fixture f;
    f.gatewayReady = false; // not ready: the send goes ahead anyway
    ASSERT_TRUE(runVoidTask(f.manager->performShowPanelWithMessage(QStringLiteral("  what time is it?  "), 0.01, {})));
    WebChatHostWindowController *controller = f.manager->panelController();
    ASSERT_TRUE(controller);
    EXPECT_EQ(controller->viewModel()->input(), QStringLiteral("what time is it?"));
    EXPECT_TRUE(controller->hasPendingInjectedSend());
    ASSERT_TRUE(waitUntil([&] { return f.sends() == 1; }));
    EXPECT_EQ(f.readinessWaits, 1);
    EXPECT_EQ(f.lastSentMessage(), QStringLiteral("what time is it?"));
    ASSERT_TRUE(waitUntil([&] { return controller->viewModel()->messages().size() == 2; }));
}

TEST(WebChatManager, ASecondInjectionReplacesThePendingOneAndCloseCancelsIt)
{
    Fixture f;
    f.manager->togglePanel(mainKey);
    WebChatHostWindowController *controller = f.manager->panelController();
    // Two quick injections with a delay: one send, of the second text.
    ASSERT_TRUE(controller->injectAndSend(QStringLiteral("first"), 0.05));
    ASSERT_TRUE(controller->injectAndSend(QStringLiteral("second"), 0.05));
    auto started = std::make_shared<bool>(false);
    QObject::connect(controller, &WebChatHostWindowController::injectedSendStarted, controller,
        [started](bool) { *started = true; });
    ASSERT_TRUE(waitUntil([&] { return *started && f.sends() == 1; }));
    EXPECT_EQ(f.lastSentMessage(), QStringLiteral("second"));
    EXPECT_EQ(f.readinessWaits, 1);

    // A close in between cancels the pending send but keeps the text.
    ASSERT_TRUE(controller->injectAndSend(QStringLiteral("third"), 0.02));
    controller->close();
    EXPECT_FALSE(controller->hasPendingInjectedSend());
    EXPECT_EQ(controller->viewModel()->input(), QStringLiteral("third"));
    // An injection sent at once afterwards is the proof that nothing else went out meanwhile.
    ASSERT_TRUE(controller->injectAndSend(QStringLiteral("fourth"), 0));
    ASSERT_TRUE(waitUntil([&] { return f.sends() == 2; }));
    EXPECT_EQ(f.lastSentMessage(), QStringLiteral("fourth"));
    EXPECT_EQ(f.readinessWaits, 2);
}

TEST(WebChatManager, ThinkingLevelChosenInAPanelIsWhereTheNextStarts)
{
    Fixture f;
    f.defaults->setString(PanelChatLogic::thinkingLevelDefaultsKey, QStringLiteral(" High "));
    f.manager->togglePanel(mainKey);
    chat::VantrelChatViewModel *model = f.manager->panelController()->viewModel();
    EXPECT_EQ(model->thinkingLevel(), QStringLiteral("high"));
    ASSERT_TRUE(runVoidTask(model->performSelectThinkingLevel(QStringLiteral("low"))));
    EXPECT_EQ(f.defaults->string(PanelChatLogic::thinkingLevelDefaultsKey), QStringLiteral("low"));
    f.manager->togglePanel(QStringLiteral("other"));
    EXPECT_EQ(f.manager->panelController()->viewModel()->thinkingLevel(), QStringLiteral("low"));
}

TEST(WebChatManager, SharedInstance)
{
    Fixture f;
    EXPECT_EQ(WebChatManager::current(), nullptr);
    SharedInstance<WebChatManager>::Scoped scoped(*f.manager);
    EXPECT_EQ(&WebChatManager::shared(), f.manager.get());
}

} // namespace WebChatManagerTests
