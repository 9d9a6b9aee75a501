// The connectivity coordinator: a hand-fed endpoint stream, and the whole chain (endpoint
// store, gateway connection, control channel) against the development gateway.
#include "DevGateway.h"
#include "Vantrel/Connection/ControlChannel.h"
#include "Vantrel/Connection/GatewayConnection.h"
#include "Vantrel/Connection/GatewayConnectivityCoordinator.h"
#include "Vantrel/Connection/GatewayEndpointStore.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace vantrel;
using namespace std::chrono_literals;
using vantrel::test::runVoidTask;
using vantrel::test::waitUntil;

namespace {

using Feed = BufferedStream<GatewayEndpointState>::Feed;

GatewayEndpointState ready(ConnectionMode mode, const char *url, std::optional<QString> token = QStringLiteral("t"))
{
    return GatewayEndpointState::ready(mode, QUrl(QString::fromLatin1(url)), std::move(token), std::nullopt);
}

class ConnectivityTest : public ::testing::Test
{
protected:
    std::unique_ptr<GatewayConnectivityCoordinator> make()
    {
        GatewayConnectivityCoordinator::Dependencies deps;
        deps.subscribe = [this] {
            ++subscriptions;
            auto pair = BufferedStream<GatewayEndpointState>::make(1);
            feed = pair.feed;
            if (initial)
                feed.yield(*initial);
            return std::move(pair.stream);
        };
        deps.refreshControlChannel = [this](QString reason) -> QCoro::Task<void> {
            refreshes.append(reason);
            co_return;
        };
        return std::make_unique<GatewayConnectivityCoordinator>(deps);
    }

    // Hands one state over and lets the coordinator (and its queued refresh) run.
    void publish(const GatewayEndpointState &state)
    {
        feed.yield(state);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    Feed feed;
    std::optional<GatewayEndpointState> initial;
    int subscriptions = 0;
    QStringList refreshes;
};

} // namespace

TEST_F(ConnectivityTest, RefreshesOnTheFirstReadyStateAndOnlyWhenTheUrlMoves)
{
    initial = GatewayEndpointState::connecting(
        ConnectionMode::remote, QStringLiteral("Connecting to remote gateway\u2026"));
    auto coordinator = make();
    QCoreApplication::processEvents();
    EXPECT_EQ(coordinator->resolvedMode(), ConnectionMode::remote);
    EXPECT_FALSE(coordinator->resolvedURL());
    EXPECT_TRUE(refreshes.isEmpty());

    publish(ready(ConnectionMode::local, "ws://127.0.0.1:18789"));
    EXPECT_EQ(refreshes, QStringList { QStringLiteral("endpoint changed") });
    EXPECT_EQ(coordinator->localEndpointHostLabel(), QStringLiteral("127.0.0.1:18789"));

    // Another token on the same URL: the state updates, no reconnect.
    QSignalSpy urlChanges(coordinator.get(), &GatewayConnectivityCoordinator::resolvedURLChanged);
    QSignalSpy stateChanges(coordinator.get(), &GatewayConnectivityCoordinator::endpointStateChanged);
    publish(ready(ConnectionMode::local, "ws://127.0.0.1:18789", QStringLiteral("other")));
    EXPECT_EQ(refreshes.size(), 1);
    EXPECT_EQ(urlChanges.count(), 0);
    EXPECT_EQ(stateChanges.count(), 1);
    EXPECT_EQ(coordinator->endpointState()->config().token, QStringLiteral("other"));

    // The tailnet fallback moves the local endpoint.
    publish(ready(ConnectionMode::local, "ws://100.64.1.2:18789"));
    EXPECT_EQ(refreshes.size(), 2);
    EXPECT_EQ(coordinator->resolvedHostLabel(), QStringLiteral("100.64.1.2:18789"));

    // Not ready: the URL and label stay; in other modes there is no local label.
    publish(GatewayEndpointState::unavailable(ConnectionMode::unconfigured, QStringLiteral("Gateway not configured")));
    EXPECT_EQ(coordinator->resolvedURL(), QUrl(QStringLiteral("ws://100.64.1.2:18789")));
    EXPECT_EQ(coordinator->resolvedMode(), ConnectionMode::unconfigured);
    EXPECT_FALSE(coordinator->localEndpointHostLabel());

    publish(ready(ConnectionMode::cloud, "wss://hosted.example"));
    EXPECT_EQ(coordinator->resolvedHostLabel(), QStringLiteral("hosted.example"));
    EXPECT_FALSE(coordinator->localEndpointHostLabel());
    EXPECT_EQ(refreshes.size(), 3);

    coordinator->start();
    EXPECT_EQ(subscriptions, 1);
}

TEST(ConnectivityHostLabel, HostWithExplicitPortOnly)
{
    const std::pair<const char *, const char *> cases[] = {
        { "ws://127.0.0.1:18789", "127.0.0.1:18789" },
        { "wss://hosted.example", "hosted.example" },
        { "wss://hosted.example:443", "hosted.example:443" },
        { "ws://[::1]:19000", "::1:19000" },
    };
    for (const auto &[url, label] : cases)
        EXPECT_EQ(GatewayConnectivityCoordinator::hostLabel(QUrl(QString::fromLatin1(url))), QString::fromLatin1(label))
            << url;
}

TEST(ConnectivityChain, TheFirstReadyEndpointBringsTheControlChannelUp)
{
    test::IsolatedEnvironment isolated;
    const QString token = QStringLiteral("chain-token");
    std::unique_ptr<devgateway::DevGateway> gateway(devgateway::DevGateway::start(0, token, QString()));
    ASSERT_TRUE(gateway);

    GatewayEndpointStore::Deps storeDeps;
    storeDeps.mode = []() -> QCoro::Task<ConnectionMode> { co_return ConnectionMode::local; };
    storeDeps.token = [token] { return std::optional<QString>(token); };
    storeDeps.password = [] { return std::optional<QString>(); };
    storeDeps.localPort = [&] { return int(gateway->port()); };
    storeDeps.localHost = []() -> QCoro::Task<QString> { co_return QStringLiteral("127.0.0.1"); };
    storeDeps.remotePortIfRunning = []() -> QCoro::Task<std::optional<quint16>> { co_return std::nullopt; };
    storeDeps.ensureRemoteTunnel = []() -> QCoro::Task<quint16> { co_return quint16(0); };
    storeDeps.configRoot = [] { return GatewayEndpointStore::Object(); };
    storeDeps.environment = [] { return QProcessEnvironment(); };
    storeDeps.tailnetAddress = [] { return std::optional<QString>(); };
    storeDeps.initialMode = [] { return ConnectionMode::local; };
    storeDeps.hostedEndpoint = [] { return GatewayEndpointConfig(); };
    GatewayEndpointStore store(storeDeps);

    GatewayConnection::Environment env;
    env.connectionMode = [] { return ConnectionMode::local; };
    env.isPaused = [] { return false; };
    env.requestLocalGateway = [] {};
    env.stopRemoteTunnels = []() -> QCoro::Task<void> { co_return; };
    env.ensureRemoteControlTunnel = []() -> QCoro::Task<quint16> { co_return quint16(0); };
    env.fallbackToTailnet = [](QUrl) -> QCoro::Task<std::optional<GatewayEndpointConfig>> { co_return std::nullopt; };
    env.account = [] { return ChatSenderAccount {}; };
    env.backoff = { 1ms };
    GatewayConnection connection([&store] { return store.requireConfig(); }, std::nullopt, env);

    ControlChannel::Dependencies channelDeps;
    channelDeps.connection = &connection;
    channelDeps.connectionMode = [] { return ConnectionMode::local; };
    channelDeps.messages = { [] { return 1; }, [] { return false; } };
    ControlChannel channel(channelDeps);

    GatewayConnectivityCoordinator::Dependencies deps;
    deps.subscribe = [&store] { return store.subscribe(1); };
    deps.refreshControlChannel = [&channel](QString reason) { return channel.refreshEndpoint(reason); };
    GatewayConnectivityCoordinator coordinator(deps);
    EXPECT_TRUE(waitUntil([&] { return channel.state() == ControlChannel::ConnectionState::connected(); }));
    EXPECT_EQ(coordinator.localEndpointHostLabel(), QStringLiteral("127.0.0.1:") + QString::number(gateway->port()));
    EXPECT_EQ(gateway->handshakeCount(), 1);
    runVoidTask(connection.shutdown());
}
