#pragma once
// Applies a connection mode to every piece it touches, in a fixed order per mode: the local
// gateway's process manager, the node-host service, the SSH control tunnel, the chat panel,
// the nodes list's error text, the gateway connection and the control channel, ending with a
// sweep of the gateway port that runs on its own.
//
// Main thread only; apply() never throws: failures are logged or shown where they belong
// (the nodes error, the control channel's state). Applies may interleave when the mode
// changes quickly; each runs its own branch to the end.

#include "Vantrel/Gateway/CommandResolver.h"
#include "Vantrel/Support/ConnectionMode.h"
#include "VantrelKit/Logging/Logger.h"

#include <QObject>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace vantrel {

class ChatPanelTunnels;
class ControlChannel;
class NodesErrorSink;

class ConnectionModeCoordinator : public QObject
{
    Q_OBJECT
public:
    // Every party it drives; unset members take the live shared instance.
    struct Dependencies
    {
        // The local gateway's process manager.
        std::function<void()> clearLastFailure;
        std::function<void()> stopLocalGateway;
        std::function<void()> activateLocalGateway;
        std::function<QCoro::Task<void>()> ensureLaunchAgentEnabledIfNeeded;
        std::function<QCoro::Task<bool>(double timeoutSeconds)> waitForGatewayReady;
        // The node-host service: an error text, or nothing on success.
        std::function<QCoro::Task<std::optional<QString>>()> startNodeService;
        std::function<QCoro::Task<std::optional<QString>>()> stopNodeService;
        std::function<QCoro::Task<void>()> stopRemoteTunnels;
        std::function<QCoro::Task<void>()> shutdownGatewayConnection;
        std::function<QCoro::Task<quint16>()> ensureRemoteControlTunnel;
        std::function<CommandResolver::RemoteSettings()> connectionSettings;
        std::function<QCoro::Task<void>(ConnectionMode)> sweepPorts;
        ControlChannel *controlChannel = nullptr;
        NodesErrorSink *nodesError = nullptr;
        ChatPanelTunnels *chatPanel = nullptr;
        double readyTimeoutSeconds = 6;
    };

    explicit ConnectionModeCoordinator(Dependencies dependencies, QObject *parent = nullptr);

    static ConnectionModeCoordinator &shared();

    // Returns when the mode's steps are done; the port sweep may still be running.
    QCoro::Task<void> apply(ConnectionMode mode, bool paused);

    std::optional<ConnectionMode> lastMode() const { return m_lastMode; }

private:
    ControlChannel &controlChannel() const;
    NodesErrorSink &nodesError() const;
    ChatPanelTunnels &chatPanel() const;
    QCoro::Task<void> applyLocal(bool paused);
    QCoro::Task<void> applyHosted(ConnectionMode mode);

    Dependencies m_deps;
    Logger m_logger = Logger::make(QStringLiteral("connection"));
    std::optional<ConnectionMode> m_lastMode;
};

} // namespace vantrel
