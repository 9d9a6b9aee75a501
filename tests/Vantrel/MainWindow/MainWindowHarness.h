#pragma once
// The main window over the development gateway on loopback: the demo conversation, the router's
// inputs (account, onboarding, app state) and a controller whose models talk to that gateway.

#include "DevGateway.h"
#include "DevGatewayChatHandlers.h"
#include "Vantrel/Account/AuthStore.h"
#include "Vantrel/Chat/MacGatewayChatTransport.h"
#include "Vantrel/Connection/GatewayConnection.h"
#include "Vantrel/MainWindow/OnboardingController.h"
#include "Vantrel/MainWindow/VantrelMainViewModel.h"
#include "Vantrel/MainWindow/Widgets/OnboardingPlaceholderWindow.h"
#include "Vantrel/MainWindow/Widgets/VantrelMainView.h"
#include "Vantrel/MainWindow/Widgets/VantrelMainWindowController.h"
#include "Vantrel/Platform/UserDefaults.h"
#include "Vantrel/State/AppState.h"

#include "VantrelKit/Lifetime/SharedInstance.h"

#include "../Support/LoopbackGatewayConnection.h"
#include "TestSupport.h"

#include <QApplication>

#include <chrono>
#include <memory>

namespace vantrel::test {

// A development gateway with the demo conversation, the router's inputs and a controller whose
// models talk to that gateway.
struct MainWindowHarness
{
    MainWindowHarness()
        : gateway(devgateway::DevGateway::start(0, QStringLiteral("t"), QString()))
    {
        gateway->state().chatStreamStepMs = 15;
        devgateway::chatdemo::seedChatDemo(gateway->state());
        connection
            = test::loopbackConnection(GatewayEndpointConfig { gateway->url(), QStringLiteral("t"), std::nullopt });
        makeController();
    }

    ~MainWindowHarness()
    {
        // Shutting the channel down fails its waiters, so what the test left running (a history
        // load, a readiness retry) finishes instead of staying suspended.
        test::runVoidTask(connection->shutdown());
        controller.reset();
        qDeleteAll(QApplication::topLevelWidgets());
    }

    void makeController(std::chrono::milliseconds releaseDelay = std::chrono::seconds(5))
    {
        presenterScope.reset();
        controller.reset();
        VantrelMainWindowController::Dependencies deps;
        deps.defaults = defaults;
        deps.releaseDelay = releaseDelay;
        deps.makeModel = [this] {
            VantrelMainViewModel::Dependencies modelDeps;
            modelDeps.transport = std::make_shared<MacGatewayChatTransport>(*connection);
            modelDeps.chatOptions.readinessRetryDelayMs = 10;
            return std::make_unique<VantrelMainViewModel>(std::move(modelDeps));
        };
        controller = std::make_unique<VantrelMainWindowController>(std::move(deps));
        presenterScope = std::make_unique<SharedInstance<MainWindowPresenter>::Scoped>(*controller);
    }

    void signIn()
    {
        test::runVoidTask(
            auth.signIn(QStringLiteral("t"), QStringLiteral("ada@example.com"), QStringLiteral("u"), std::nullopt));
        state.setOnboardingSeen(true);
        // The development gateway stands for a local one (none set up would say so instead).
        state.setConnectionMode(ConnectionMode::local);
    }

    VantrelMainViewModel &model() const { return *controller->rootModel(); }
    VantrelConversationView *conversation() const { return controller->mainView()->conversation(); }
    bool historyLoaded() const
    {
        return model().chatViewModel().hasBootstrapped() && !model().chatViewModel().isLoading()
            && !model().chatViewModel().messages().isEmpty();
    }

    test::IsolatedEnvironment isolated;
    std::unique_ptr<devgateway::DevGateway> gateway;
    std::unique_ptr<GatewayConnection> connection;
    std::shared_ptr<UserDefaults> defaults = std::make_shared<UserDefaults>();
    AuthStore auth { defaults };
    AppState state { true };
    int onboardingShown = 0;
    OnboardingController onboarding { OnboardingController::Dependencies { [this]() -> QWindow * {
                                                                              ++onboardingShown;
                                                                              auto *window
                                                                                  = new OnboardingPlaceholderWindow();
                                                                              window->winId();
                                                                              return window->windowHandle();
                                                                          },
        {} } };
    SharedInstance<AuthStore>::Scoped authScope { auth };
    SharedInstance<AppState>::Scoped stateScope { state };
    SharedInstance<OnboardingController>::Scoped onboardingScope { onboarding };
    std::unique_ptr<VantrelMainWindowController> controller;
    std::unique_ptr<SharedInstance<MainWindowPresenter>::Scoped> presenterScope;
};

} // namespace vantrel::test
