// The app's own pane registration: every pane the app builds is listed in the settings window,
// in the window's tab order, and opens; the agent events window is one click away from Debug.

#include "Vantrel/App/SettingsPanesRegistration.h"
#include "Vantrel/Connection/ControlChannel.h"
#include "Vantrel/Connection/GatewayConnection.h"
#include "Vantrel/Debug/Widgets/DebugSettings.h"
#include "Vantrel/ExecApprovalsPrompting/Widgets/SystemRunSettingsView.h"
#include "Vantrel/Gateway/GatewayProcessManager.h"
#include "Vantrel/Instances/InstancesStore.h"
#include "Vantrel/Instances/Widgets/InstancesSettings.h"
#include "Vantrel/Permissions/PermissionMonitor.h"
#include "Vantrel/Permissions/Widgets/PermissionsSettings.h"
#include "Vantrel/Remote/TailscaleService.h"
#include "Vantrel/Sessions/Widgets/SessionsSettings.h"
#include "Vantrel/SettingsPanes/Widgets/SettingsPanesView.h"
#include "Vantrel/Skills/Widgets/SkillsSettings.h"
#include "Vantrel/State/AppState.h"
#include "Vantrel/Support/SettingsTabRouter.h"
#include "Vantrel/Usage/AgentEventStore.h"
#include "Vantrel/Usage/Widgets/AgentEventsWindow.h"
#include "VantrelKit/Lifetime/SharedInstance.h"

#include "../Support/LoopbackGatewayConnection.h"
#include "TestSupport.h"

#include <QApplication>
#include <QPushButton>
#include <QScopeGuard>

#include <gtest/gtest.h>

using namespace vantrel;
using namespace Qt::Literals::StringLiterals;

namespace {

template<typename Pane> Pane *open(SettingsPanesView &view, SettingsTab tab)
{
    if (!view.select(SettingsPage::of(tab)))
        return nullptr;
    return qobject_cast<Pane *>(view.currentPane());
}

} // namespace

TEST(SettingsPanesRegistration, EveryBuiltPaneIsListedInTabOrderAndOpens)
{
    test::IsolatedEnvironment isolated;
    AppState state(true);
    SharedInstance<AppState>::Scoped stateScope { state };
    state.setDebugPaneEnabled(false);
    // The shared instances the app creates before any pane: the panes reach them when made. The
    // connection is never opened here (nothing is shown, so nothing loads).
    InstancesStore instances(InstancesStore::Dependencies {});
    SharedInstance<InstancesStore>::install(&instances);
    const std::unique_ptr<GatewayConnection> connection
        = test::loopbackConnection(GatewayEndpointConfig { QUrl(u"ws://127.0.0.1:9"_s), QString(), std::nullopt });
    SharedInstance<GatewayConnection>::install(connection.get());
    // The Sessions pane loads through the control channel.
    ControlChannel::Dependencies channelDeps;
    channelDeps.connection = connection.get();
    channelDeps.connectionMode = [] { return ConnectionMode::unconfigured; };
    ControlChannel channel(channelDeps);
    SharedInstance<ControlChannel>::install(&channel);
    PermissionMonitor::Options monitorOptions;
    monitorOptions.read = [](QList<Capability>) -> QCoro::Task<PermissionStatusMap> { co_return {}; };
    monitorOptions.poll = false;
    PermissionMonitor monitor(monitorOptions);
    SharedInstance<PermissionMonitor>::install(&monitor);
    GatewayProcessManager gateway(GatewayProcessManager::Dependencies {});
    SharedInstance<GatewayProcessManager>::install(&gateway);
    // General's Tailscale section, with no tool to find.
    TailscaleService::Dependencies tailscaleDeps;
    tailscaleDeps.command.candidates = QStringList {};
    tailscaleDeps.detectTailnetIPv4 = [] { return std::optional<QString>(); };
    TailscaleService tailscale(tailscaleDeps);
    SharedInstance<TailscaleService>::install(&tailscale);
    const auto cleanup = qScopeGuard([&] {
        SharedInstance<TailscaleService>::uninstall(&tailscale);
        unregisterSettingsPanes();
        SharedInstance<GatewayProcessManager>::uninstall(&gateway);
        SharedInstance<PermissionMonitor>::uninstall(&monitor);
        SharedInstance<ControlChannel>::uninstall(&channel);
        SharedInstance<GatewayConnection>::uninstall(connection.get());
        SharedInstance<InstancesStore>::uninstall(&instances);
    });
    registerSettingsPanes({ &state, nullptr, {} });

    SettingsTabRouter router;
    SharedInstance<SettingsTabRouter>::Scoped routerScope { router };
    SettingsPanesView view(&state);
    // The channels and config panes need the channels store, which this test does not make.
    EXPECT_EQ(view.sidebarTitles(),
        (QStringList {
            u"General"_s, u"Skills"_s, u"Sessions"_s, u"Instances"_s, u"Voice Wake"_s, u"Permissions"_s, u"About"_s }));

    // Permissions carries the command-approval policy editor at its top.
    auto *permissions = open<PermissionsSettings>(view, SettingsTab::permissions);
    ASSERT_TRUE(permissions);
    EXPECT_TRUE(permissions->findChild<SystemRunSettingsView *>());
    auto *sessions = open<SessionsSettings>(view, SettingsTab::sessions);
    ASSERT_TRUE(sessions);
    EXPECT_FALSE(sessions->isLoading()); // loads when first shown, not when made
    auto *instancesPane = open<InstancesSettings>(view, SettingsTab::instances);
    ASSERT_TRUE(instancesPane);
    EXPECT_EQ(instancesPane->store(), &instances);
    EXPECT_TRUE(open<SkillsSettings>(view, SettingsTab::skills));

    // With the debug tools on, Debug is listed, and its "Open Agent Events" opens the events
    // window over the shared store.
    AgentEventStore events;
    SharedInstance<AgentEventStore>::install(&events);
    const auto uninstallEvents = qScopeGuard([&] { SharedInstance<AgentEventStore>::uninstall(&events); });
    state.setDebugPaneEnabled(true);
    EXPECT_TRUE(view.sidebarTitles().contains(u"Debug"_s));
    auto *debug = open<DebugSettings>(view, SettingsTab::debug);
    ASSERT_TRUE(debug);
    QPushButton *openEvents = nullptr;
    for (QPushButton *button : debug->findChildren<QPushButton *>()) {
        if (button->text() == u"Open Agent Events"_s)
            openEvents = button;
    }
    ASSERT_TRUE(openEvents);
    openEvents->click();
    AgentEventsWindow *window = nullptr;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (auto *candidate = qobject_cast<AgentEventsWindow *>(top); candidate && candidate->isVisible())
            window = candidate;
    }
    ASSERT_TRUE(window);
    EXPECT_EQ(window->windowTitle(), u"Agent Events"_s);
    window->close();
}
