#include "Vantrel/Connection/ConnectionModeCoordinator.h"
#include "VantrelKit/Async/Detached.h"
#include "VantrelKit/Lifetime/SharedInstance.h"

#include "Vantrel/Connection/ChatPanelTunnels.h"
#include "Vantrel/Connection/ControlChannel.h"
#include "Vantrel/Connection/GatewayConnection.h"
#include "Vantrel/Connection/GatewayEndpointStore.h"
#include "Vantrel/Connection/NodesErrorSink.h"
#include "Vantrel/Connection/RemoteTunnelManager.h"
#include "Vantrel/Gateway/GatewayProcessManager.h"
#include "Vantrel/Gateway/NodeServiceManager.h"
#include "Vantrel/Gateway/PortGuardian.h"
#include "VantrelKit/Gateway/GatewayErrors.h"

#include <QPointer>

namespace vantrel {

ConnectionModeCoordinator::ConnectionModeCoordinator(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
{
    auto &d = m_deps;
    if (!d.clearLastFailure)
        d.clearLastFailure = [] { GatewayProcessManager::shared().clearLastFailure(); };
    if (!d.stopLocalGateway)
        d.stopLocalGateway = [] { GatewayProcessManager::shared().stop(); };
    if (!d.activateLocalGateway)
        d.activateLocalGateway = [] { GatewayProcessManager::shared().setActive(true); };
    if (!d.ensureLaunchAgentEnabledIfNeeded)
        d.ensureLaunchAgentEnabledIfNeeded
            = [] { return GatewayProcessManager::shared().ensureLaunchAgentEnabledIfNeeded(); };
    if (!d.waitForGatewayReady)
        d.waitForGatewayReady
            = [](double seconds) { return GatewayProcessManager::shared().waitForGatewayReady(seconds); };
    if (!d.startNodeService)
        d.startNodeService = [] { return NodeServiceManager::start(ToolContext::current()); };
    if (!d.stopNodeService)
        d.stopNodeService = [] { return NodeServiceManager::stop(ToolContext::current()); };
    if (!d.stopRemoteTunnels)
        d.stopRemoteTunnels = [] { return RemoteTunnelManager::shared().stopAll(); };
    if (!d.shutdownGatewayConnection)
        d.shutdownGatewayConnection = [] { return GatewayConnection::shared().shutdown(); };
    if (!d.ensureRemoteControlTunnel)
        d.ensureRemoteControlTunnel = [] { return GatewayEndpointStore::shared().ensureRemoteControlTunnel(); };
    if (!d.connectionSettings)
        d.connectionSettings = [] { return CommandResolver::connectionSettings(ToolContext::current()); };
    if (!d.sweepPorts)
        d.sweepPorts = [](ConnectionMode mode) { return PortGuardian::shared().sweep(mode); };
}

ConnectionModeCoordinator &ConnectionModeCoordinator::shared()
{
    return SharedInstance<ConnectionModeCoordinator>::get();
}

ControlChannel &ConnectionModeCoordinator::controlChannel() const
{
    return m_deps.controlChannel ? *m_deps.controlChannel : ControlChannel::shared();
}

NodesErrorSink &ConnectionModeCoordinator::nodesError() const
{
    return m_deps.nodesError ? *m_deps.nodesError : NodesErrorSink::shared();
}

ChatPanelTunnels &ConnectionModeCoordinator::chatPanel() const
{
    return m_deps.chatPanel ? *m_deps.chatPanel : ChatPanelTunnels::shared();
}

QCoro::Task<void> ConnectionModeCoordinator::apply(ConnectionMode mode, bool paused)
{
    // A real switch starts clean; the first apply and a repeat of the same mode keep the
    // last failure on show.
    if (m_lastMode && *m_lastMode != mode) {
        m_deps.clearLastFailure();
        nodesError().setLastError(std::nullopt);
    }
    m_lastMode = mode;

    switch (mode) {
    case ConnectionMode::unconfigured: {
        QPointer<ConnectionModeCoordinator> self(this);
        co_await m_deps.stopNodeService();
        if (!self)
            co_return;
        nodesError().setLastError(std::nullopt);
        co_await m_deps.stopRemoteTunnels();
        if (!self)
            co_return;
        chatPanel().resetTunnels();
        m_deps.stopLocalGateway();
        co_await m_deps.shutdownGatewayConnection();
        if (!self)
            co_return;
        co_await controlChannel().disconnect();
        if (!self)
            co_return;
        runDetached(m_deps.sweepPorts(ConnectionMode::unconfigured),
            QStringLiteral("Connection mode: sweep gateway ports")); // runs on its own
        co_return;
    }
    case ConnectionMode::local:
        co_await applyLocal(paused);
        co_return;
    case ConnectionMode::cloud:
    case ConnectionMode::remote:
        co_await applyHosted(mode);
        co_return;
    }
}

QCoro::Task<void> ConnectionModeCoordinator::applyLocal(bool paused)
{
    QPointer<ConnectionModeCoordinator> self(this);
    co_await m_deps.stopNodeService();
    if (!self)
        co_return;
    nodesError().setLastError(std::nullopt);
    co_await m_deps.stopRemoteTunnels();
    if (!self)
        co_return;
    chatPanel().resetTunnels();
    if (paused) {
        m_deps.stopLocalGateway();
    } else {
        m_deps.activateLocalGateway();
        runDetached(m_deps.ensureLaunchAgentEnabledIfNeeded(),
            QStringLiteral("Connection mode: enable the gateway service")); // not awaited
        co_await m_deps.waitForGatewayReady(m_deps.readyTimeoutSeconds);
        if (!self)
            co_return;
    }
    // Paused or not: the link to a gateway that someone else runs is still wanted.
    co_await controlChannel().configure();
    if (!self)
        co_return;
    runDetached(m_deps.sweepPorts(ConnectionMode::local), QStringLiteral("Connection mode: sweep gateway ports"));
}

QCoro::Task<void> ConnectionModeCoordinator::applyHosted(ConnectionMode mode)
{
    QPointer<ConnectionModeCoordinator> self(this);
    m_deps.stopLocalGateway();
    chatPanel().resetTunnels();
    nodesError().setLastError(std::nullopt);
    const std::optional<QString> nodeError = co_await m_deps.startNodeService();
    if (!self)
        co_return;
    if (nodeError)
        nodesError().setLastError(QStringLiteral("Node service start failed: ") + *nodeError);

    if (mode == ConnectionMode::cloud) {
        // The hosted gateway needs no SSH tunnel (asking for one can only fail with "Remote
        // mode is not enabled"): the channel reconnects to the hosted endpoint directly.
        co_await controlChannel().refreshEndpoint(QStringLiteral("configure"));
    } else {
        try {
            co_await m_deps.ensureRemoteControlTunnel();
            if (!self)
                co_return;
            const CommandResolver::RemoteSettings settings = m_deps.connectionSettings();
            co_await controlChannel().configure(ControlChannel::Mode::remote(settings.target, settings.identity));
        } catch (...) {
            if (self)
                m_logger.error(QStringLiteral("remote tunnel/configure failed: ")
                    + GatewayErrors::describe(std::current_exception()));
        }
    }
    if (!self)
        co_return;
    runDetached(m_deps.sweepPorts(mode), QStringLiteral("Connection mode: sweep gateway ports"));
}

} // namespace vantrel
