#include "LoopbackGatewayConnection.h"

#include <QHostAddress>
#include <QTcpServer>

using namespace std::chrono_literals;

namespace vantrel::test {

GatewayConnection::Environment unwiredConnectionEnvironment()
{
    GatewayConnection::Environment env;
    env.connectionMode = [] { return ConnectionMode::unconfigured; };
    env.isPaused = [] { return false; };
    env.requestLocalGateway = [] {};
    env.stopRemoteTunnels = []() -> QCoro::Task<void> { co_return; };
    env.ensureRemoteControlTunnel = []() -> QCoro::Task<quint16> { co_return quint16(0); };
    env.fallbackToTailnet = [](QUrl) -> QCoro::Task<std::optional<GatewayEndpointConfig>> { co_return std::nullopt; };
    env.account = [] { return ChatSenderAccount {}; };
    return env;
}

GatewayConnection::Environment loopbackConnectionEnvironment()
{
    GatewayConnection::Environment env = unwiredConnectionEnvironment();
    env.backoff = { 1ms, 1ms, 1ms };
    env.channelTimings.connectTimeoutSeconds = 3;
    env.channelTimings.connectChallengeTimeoutSeconds = 2;
    env.channelTimings.defaultRequestTimeoutMs = 3000;
    env.channelTimings.maxReconnectAttempts = 0;
    return env;
}

std::unique_ptr<GatewayConnection> loopbackConnection(
    const GatewayEndpointConfig &endpoint, GatewayConnection::Environment environment)
{
    return std::make_unique<GatewayConnection>(
        [endpoint]() -> QCoro::Task<GatewayEndpointConfig> {
            GatewayEndpointConfig current = endpoint; // a copy (docs/coroutines.md, rule 1)
            co_return current;
        },
        std::nullopt, std::move(environment));
}

QUrl refusedUrl()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(port));
}

} // namespace vantrel::test
