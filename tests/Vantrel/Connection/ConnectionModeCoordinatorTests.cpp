// The connection-mode coordinator: the order of its steps per mode, with a real control
// channel and gateway connection against the development gateway.
#include "DevGateway.h"
#include "Vantrel/Connection/ChatPanelTunnels.h"
#include "Vantrel/Connection/ConnectionModeCoordinator.h"
#include "Vantrel/Connection/ControlChannel.h"
#include "Vantrel/Connection/GatewayConnection.h"
#include "Vantrel/Connection/NodesErrorSink.h"

#include "../Support/LoopbackGatewayConnection.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace vantrel;
using namespace std::chrono_literals;
using vantrel::test::runVoidTask;
using vantrel::test::waitUntil;
using State = ControlChannel::ConnectionState;

namespace {

const QString token = QStringLiteral("mode-token");

struct Recorder final : NodesErrorSink, ChatPanelTunnels
{
    void setLastError(const std::optional<QString> &text) override
    {
        nodesError = text;
        steps.append(text ? QStringLiteral("nodesError=") + *text : QStringLiteral("nodesError=none"));
    }
    void resetTunnels() override { steps.append(QStringLiteral("resetChat")); }

    QStringList steps;
    std::optional<QString> nodesError;
};

class ModeCoordinatorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gateway.reset(devgateway::DevGateway::start(0, token, QString()));
        ASSERT_TRUE(gateway);
        GatewayConnection::Environment env = test::loopbackConnectionEnvironment();
        env.connectionMode = [this] { return mode; };
        connection = std::make_unique<GatewayConnection>(
            [this]() -> QCoro::Task<GatewayEndpointConfig> {
                GatewayEndpointConfig current { gateway->url(), token, std::nullopt };
                co_return current;
            },
            std::nullopt, env);

        ControlChannel::Dependencies channelDeps;
        channelDeps.connection = connection.get();
        channelDeps.connectionMode = [this] { return mode; };
        channelDeps.ensureRemoteControlTunnel = [this]() -> QCoro::Task<quint16> {
            steps().append(QStringLiteral("channelTunnel"));
            co_return quint16(40000);
        };
        channelDeps.messages = { [] { return 1; }, [] { return false; } };
        channelDeps.recoverySpacing = 1h; // no recovery interferes with the order under test
        channel = std::make_unique<ControlChannel>(channelDeps);

        ConnectionModeCoordinator::Dependencies d;
        d.clearLastFailure = [this] { steps().append(QStringLiteral("clearLastFailure")); };
        d.stopLocalGateway = [this] { steps().append(QStringLiteral("stopLocal")); };
        d.activateLocalGateway = [this] { steps().append(QStringLiteral("activateLocal")); };
        d.ensureLaunchAgentEnabledIfNeeded = [this]() -> QCoro::Task<void> {
            steps().append(QStringLiteral("launchAgent"));
            co_return;
        };
        d.waitForGatewayReady = [this](double seconds) -> QCoro::Task<bool> {
            steps().append(QStringLiteral("waitReady ") + QString::number(seconds));
            co_return false;
        };
        d.startNodeService = [this]() -> QCoro::Task<std::optional<QString>> {
            steps().append(QStringLiteral("startNode"));
            auto error = nodeStartError;
            co_return error;
        };
        d.stopNodeService = [this]() -> QCoro::Task<std::optional<QString>> {
            steps().append(QStringLiteral("stopNode"));
            co_return QStringLiteral("ignored");
        };
        d.stopRemoteTunnels = [this]() -> QCoro::Task<void> {
            steps().append(QStringLiteral("stopTunnels"));
            co_return;
        };
        d.shutdownGatewayConnection = [this]() -> QCoro::Task<void> {
            steps().append(QStringLiteral("shutdownConnection"));
            co_await connection->shutdown();
        };
        d.ensureRemoteControlTunnel = [this]() -> QCoro::Task<quint16> {
            steps().append(QStringLiteral("ensureTunnel"));
            if (mode != ConnectionMode::remote)
                throw GatewayTransportError(
                    QStringLiteral("RemoteTunnel"), 1, QStringLiteral("Remote mode is not enabled"));
            if (tunnelError)
                throw GatewayTransportError(QStringLiteral("ssh"), 255, *tunnelError);
            co_return quint16(40000);
        };
        d.connectionSettings = [] {
            CommandResolver::RemoteSettings s;
            s.mode = ConnectionMode::remote;
            s.target = QStringLiteral("me@gw");
            return s;
        };
        d.sweepPorts = [this](ConnectionMode m) -> QCoro::Task<void> {
            steps().append(QStringLiteral("sweep ") + rawValue(m));
            co_return;
        };
        d.controlChannel = channel.get();
        d.nodesError = &recorder;
        d.chatPanel = &recorder;
        coordinator = std::make_unique<ConnectionModeCoordinator>(d);
    }

    void TearDown() override
    {
        coordinator.reset();
        channel.reset();
        runVoidTask(connection->shutdown());
    }

    QStringList &steps() { return recorder.steps; }

    QStringList apply(ConnectionMode next, bool paused = false)
    {
        mode = next;
        steps().clear();
        EXPECT_TRUE(runVoidTask(coordinator->apply(next, paused)));
        return steps();
    }

    test::IsolatedEnvironment isolated;
    std::unique_ptr<devgateway::DevGateway> gateway;
    std::unique_ptr<GatewayConnection> connection;
    std::unique_ptr<ControlChannel> channel;
    std::unique_ptr<ConnectionModeCoordinator> coordinator;
    Recorder recorder;
    ConnectionMode mode = ConnectionMode::unconfigured;
    std::optional<QString> nodeStartError;
    std::optional<QString> tunnelError;
};

QStringList list(std::initializer_list<const char *> items)
{
    QStringList out;
    for (const char *item : items)
        out.append(QString::fromLatin1(item));
    return out;
}

} // namespace

TEST_F(ModeCoordinatorTest, LocalConfiguresTheChannelAfterTheGatewayIsAsked)
{
    EXPECT_EQ(apply(ConnectionMode::local),
        list({ "stopNode", "nodesError=none", "stopTunnels", "resetChat", "activateLocal", "launchAgent", "waitReady 6",
            "sweep local" }));
    EXPECT_EQ(channel->state(), State::connected());
    EXPECT_EQ(coordinator->lastMode(), ConnectionMode::local);

    // Again: the whole branch again (the channel reconnects), the last failure kept.
    const int health = gateway->receivedMethods().count(QStringLiteral("health"));
    const auto again = apply(ConnectionMode::local);
    EXPECT_FALSE(again.contains(QStringLiteral("clearLastFailure")));
    EXPECT_GT(gateway->receivedMethods().count(QStringLiteral("health")), health);

    // Paused: the local gateway is stopped, the channel is still configured.
    EXPECT_EQ(apply(ConnectionMode::local, true),
        list({ "stopNode", "nodesError=none", "stopTunnels", "resetChat", "stopLocal", "sweep local" }));
    EXPECT_EQ(channel->state(), State::connected());
}

TEST_F(ModeCoordinatorTest, SwitchingClearsTheLastFailureFirst)
{
    EXPECT_FALSE(apply(ConnectionMode::local).contains(QStringLiteral("clearLastFailure")));
    const auto steps = apply(ConnectionMode::remote);
    ASSERT_GE(steps.size(), 2);
    EXPECT_EQ(steps[0], QStringLiteral("clearLastFailure"));
    EXPECT_EQ(steps[1], QStringLiteral("nodesError=none"));
}

TEST_F(ModeCoordinatorTest, RemoteEnsuresTheTunnelThenConfiguresTheChannel)
{
    nodeStartError = QStringLiteral("tool missing");
    EXPECT_EQ(apply(ConnectionMode::remote),
        list({ "stopLocal", "resetChat", "nodesError=none", "startNode",
            "nodesError=Node service start failed: tool missing", "ensureTunnel", "channelTunnel", "sweep remote" }));
    EXPECT_EQ(recorder.nodesError, QStringLiteral("Node service start failed: tool missing"));
    EXPECT_EQ(channel->state(), State::connected());

    // A tunnel that cannot be had: the channel is not configured in this call.
    nodeStartError.reset();
    tunnelError = QStringLiteral("host key mismatch");
    const auto steps = apply(ConnectionMode::remote);
    EXPECT_FALSE(steps.contains(QStringLiteral("channelTunnel")));
    EXPECT_EQ(steps.last(), QStringLiteral("sweep remote"));
}

TEST_F(ModeCoordinatorTest, CloudRefreshesTheChannelWithoutTheTunnel)
{
    runVoidTask(channel->disconnect());
    EXPECT_EQ(apply(ConnectionMode::cloud),
        list({ "stopLocal", "resetChat", "nodesError=none", "startNode", "sweep cloud" }));
    EXPECT_EQ(channel->state(), State::connected());
}

TEST_F(ModeCoordinatorTest, UnconfiguredTakesEverythingDown)
{
    apply(ConnectionMode::local);
    ASSERT_EQ(channel->state(), State::connected());
    EXPECT_EQ(apply(ConnectionMode::unconfigured),
        list({ "clearLastFailure", "nodesError=none", "stopNode", "nodesError=none", "stopTunnels", "resetChat",
            "stopLocal", "shutdownConnection", "sweep unconfigured" }));
    EXPECT_EQ(channel->state(), State::disconnected());
    EXPECT_FALSE(channel->authSourceLabel());
    EXPECT_TRUE(waitUntil([&] { return gateway->openConnections() == 0; }));
}
