#include "DevGatewayConnection.h"

namespace vantrel::viewshots {

std::unique_ptr<GatewayConnection> devGatewayConnection(const QUrl &url, const QString &token)
{
    GatewayConnection::Environment env;
    env.connectionMode = [] { return ConnectionMode::unconfigured; };
    env.isPaused = [] { return false; };
    env.requestLocalGateway = [] {};
    env.stopRemoteTunnels = []() -> QCoro::Task<void> { co_return; };
    env.ensureRemoteControlTunnel = []() -> QCoro::Task<quint16> { co_return quint16(0); };
    env.fallbackToTailnet = [](QUrl) -> QCoro::Task<std::optional<GatewayEndpointConfig>> { co_return std::nullopt; };
    env.account = [] { return ChatSenderAccount {}; };
    const GatewayEndpointConfig endpoint { url, token, std::nullopt };
    return std::make_unique<GatewayConnection>(
        [endpoint]() -> QCoro::Task<GatewayEndpointConfig> {
            GatewayEndpointConfig current = endpoint;
            co_return current;
        },
        std::nullopt, std::move(env));
}

} // namespace vantrel::viewshots
