#pragma once
// The shared instances the app creates before any settings pane, for building every pane the
// way the settings window does (tests, screenshots, the desktop check): the panes reach them
// when made. The connection points at a closed port and is never opened unless a pane loads.

#include "Vantrel/App/SettingsPanesRegistration.h"
#include "Vantrel/Connection/ControlChannel.h"
#include "Vantrel/Connection/GatewayConnection.h"
#include "Vantrel/Gateway/GatewayProcessManager.h"
#include "Vantrel/Instances/InstancesStore.h"
#include "Vantrel/Permissions/PermissionMonitor.h"
#include "Vantrel/Remote/TailscaleService.h"
#include "Vantrel/State/AppState.h"
#include "Vantrel/Support/SettingsTabRouter.h"
#include "VantrelKit/Lifetime/SharedInstance.h"

#include "LoopbackGatewayConnection.h"

namespace vantrel::test {

class SettingsPanesRig
{
public:
    explicit SettingsPanesRig(AppState &state)
        : m_state(state)
        , m_stateScope(state)
        , m_routerScope(m_router)
        , m_instances(InstancesStore::Dependencies {})
        , m_connection(loopbackConnection(
              GatewayEndpointConfig { QUrl(QStringLiteral("ws://127.0.0.1:9")), QString(), std::nullopt }))
        , m_channel(channelDependencies(m_connection.get()))
        , m_monitor(monitorOptions())
        , m_gateway(GatewayProcessManager::Dependencies {})
        , m_tailscale(tailscaleDependencies())
    {
        SharedInstance<InstancesStore>::install(&m_instances);
        SharedInstance<GatewayConnection>::install(m_connection.get());
        SharedInstance<ControlChannel>::install(&m_channel);
        SharedInstance<PermissionMonitor>::install(&m_monitor);
        SharedInstance<GatewayProcessManager>::install(&m_gateway);
        SharedInstance<TailscaleService>::install(&m_tailscale);
        registerSettingsPanes({ &m_state, nullptr, {} });
    }
    ~SettingsPanesRig()
    {
        unregisterSettingsPanes();
        SharedInstance<TailscaleService>::uninstall(&m_tailscale);
        SharedInstance<GatewayProcessManager>::uninstall(&m_gateway);
        SharedInstance<PermissionMonitor>::uninstall(&m_monitor);
        SharedInstance<ControlChannel>::uninstall(&m_channel);
        SharedInstance<GatewayConnection>::uninstall(m_connection.get());
        SharedInstance<InstancesStore>::uninstall(&m_instances);
    }
    SettingsPanesRig(const SettingsPanesRig &) = delete;
    SettingsPanesRig &operator=(const SettingsPanesRig &) = delete;

private:
    static ControlChannel::Dependencies channelDependencies(GatewayConnection *connection)
    {
        ControlChannel::Dependencies deps;
        deps.connection = connection;
        deps.connectionMode = [] { return ConnectionMode::local; };
        return deps;
    }
    static PermissionMonitor::Options monitorOptions()
    {
        PermissionMonitor::Options options;
        options.read = [](QList<Capability>) -> QCoro::Task<PermissionStatusMap> { co_return {}; };
        options.poll = false;
        return options;
    }
    // General's Tailscale section, with no tool to find.
    static TailscaleService::Dependencies tailscaleDependencies()
    {
        TailscaleService::Dependencies deps;
        deps.command.candidates = QStringList {};
        deps.detectTailnetIPv4 = [] { return std::optional<QString>(); };
        return deps;
    }

    AppState &m_state;
    SharedInstance<AppState>::Scoped m_stateScope;
    SettingsTabRouter m_router;
    SharedInstance<SettingsTabRouter>::Scoped m_routerScope;
    InstancesStore m_instances;
    std::unique_ptr<GatewayConnection> m_connection;
    ControlChannel m_channel;
    PermissionMonitor m_monitor;
    GatewayProcessManager m_gateway;
    TailscaleService m_tailscale;
};

} // namespace vantrel::test
