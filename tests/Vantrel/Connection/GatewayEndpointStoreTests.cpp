// The endpoint store's state machine with fake dependencies and a fake SSH tunnel.
#include "Vantrel/Connection/GatewayEndpointStore.h"
#include "VantrelKit/Async/AsyncPromise.h"
#include "VantrelKit/Gateway/GatewayErrors.h"

#include "TestSupport.h"

#include <QScopeGuard>

#include <gtest/gtest.h>

using namespace vantrel;
using protocol::AnyCodable;
using vantrel::test::failureOf;
using vantrel::test::runTask;
using vantrel::test::runVoidTask;
using vantrel::test::waitUntil;

namespace {

// A tunnel whose start the test finishes by hand.
struct FakeTunnel
{
    int starts = 0;
    int unfinished = 0;
    std::optional<quint16> running;
    std::shared_ptr<AsyncPromise<quint16>> pending;

    QCoro::Task<quint16> ensure()
    {
        ++starts;
        ++unfinished;
        const auto finished = qScopeGuard([this] { --unfinished; });
        pending = AsyncPromise<quint16>::create();
        auto waitFor = pending;
        co_return co_await waitFor->wait();
    }
};

class EndpointStoreTest : public ::testing::Test
{
protected:
    // A real tunnel start always ends (up, failed or timed out); one the test left open ends
    // here, so that no task of the store outlives the test waiting for it.
    void TearDown() override
    {
        if (tunnel.pending)
            tunnel.pending->reject(CancelledError());
        EXPECT_TRUE(waitUntil([this] { return tunnel.unfinished == 0; }));
    }

    GatewayEndpointStore::Deps deps()
    {
        GatewayEndpointStore::Deps d;
        d.mode = [this]() -> QCoro::Task<ConnectionMode> {
            auto copy = mode; // a copy: co_return moves from what it names
            co_return copy;
        };
        d.token = [this] { return token; };
        d.password = [] { return std::optional<QString>(); };
        d.localPort = [] { return 19999; };
        d.localHost = []() -> QCoro::Task<QString> { co_return QStringLiteral("127.0.0.1"); };
        d.remotePortIfRunning = [this]() -> QCoro::Task<std::optional<quint16>> {
            auto copy = tunnel.running;
            co_return copy;
        };
        d.ensureRemoteTunnel = [this]() { return tunnel.ensure(); };
        d.configRoot = [this] { return root; };
        d.environment = [] { return QProcessEnvironment(); };
        d.tailnetAddress = [this] { return tailnet; };
        d.initialMode = [this] { return mode; };
        d.hostedEndpoint = [] {
            return GatewayEndpointConfig { QUrl(QStringLiteral("wss://hosted.example")), QStringLiteral("hosted"),
                std::nullopt };
        };
        return d;
    }

    void setRemote(const QString &transport, const std::optional<QString> &url = std::nullopt)
    {
        AnyCodable::Object remote { { QStringLiteral("transport"), transport } };
        if (url)
            remote[QStringLiteral("url")] = *url;
        root = { { QStringLiteral("gateway"),
            AnyCodable::Object {
                { QStringLiteral("mode"), QStringLiteral("remote") }, { QStringLiteral("remote"), remote } } } };
    }

    test::IsolatedEnvironment isolated;
    ConnectionMode mode = ConnectionMode::local;
    std::optional<QString> token = QStringLiteral("tok");
    AnyCodable::Object root;
    std::optional<QString> tailnet;
    FakeTunnel tunnel;
};

QString errorText(const std::exception_ptr &e)
{
    return GatewayErrors::describe(e);
}

} // namespace

TEST_F(EndpointStoreTest, LocalAndUnconfiguredResolution)
{
    GatewayEndpointStore store(deps());
    const auto config = runTask(store.requireConfig());
    EXPECT_EQ(config->url, QUrl(QStringLiteral("ws://127.0.0.1:19999")));
    EXPECT_EQ(config->token, QStringLiteral("tok"));

    mode = ConnectionMode::unconfigured;
    const auto error = failureOf(store.requireConfig());
    EXPECT_EQ(errorText(error), QStringLiteral("Gateway not configured"));
}

TEST_F(EndpointStoreTest, SubscribersGetTheCurrentStateFirstAndOnlyChanges)
{
    GatewayEndpointStore store(deps());
    auto stream = store.subscribe(10);
    EXPECT_EQ(stream.bufferedCount(), 1u);
    runVoidTask(store.setMode(ConnectionMode::local)); // unchanged: nothing published
    EXPECT_EQ(stream.bufferedCount(), 1u);
    runVoidTask(store.setMode(ConnectionMode::cloud));
    ASSERT_EQ(stream.bufferedCount(), 2u);
    stream.tryNext();
    const auto cloud = stream.tryNext();
    EXPECT_EQ(cloud->kind(), GatewayEndpointState::Kind::ready);
    EXPECT_EQ(cloud->config().token, QStringLiteral("hosted"));
    EXPECT_EQ(cloud->config().password, std::nullopt);
}

TEST_F(EndpointStoreTest, CloudStartsConnectingThenReady)
{
    mode = ConnectionMode::cloud;
    GatewayEndpointStore store(deps());
    EXPECT_EQ(store.state(),
        GatewayEndpointState::connecting(ConnectionMode::cloud, QStringLiteral("Connecting to cloud gateway\u2026")));
    ASSERT_TRUE(waitUntil([&] { return store.state().kind() == GatewayEndpointState::Kind::ready; }));
    EXPECT_EQ(store.state().config().url, QUrl(QStringLiteral("wss://hosted.example")));
    // Cloud is not remote: no tunnel.
    EXPECT_EQ(errorText(failureOf(store.ensureRemoteControlTunnel())), QStringLiteral("Remote mode is not enabled"));
}

TEST_F(EndpointStoreTest, ConcurrentCallersShareOneTunnelStart)
{
    mode = ConnectionMode::remote;
    setRemote(QStringLiteral("ssh"));
    GatewayEndpointStore store(deps());
    std::vector<std::optional<GatewayEndpointConfig>> results(3);
    int done = 0;
    auto call = [&](int i) -> QCoro::Task<void> {
        results[i] = co_await store.requireConfig();
        ++done;
    };
    for (int i = 0; i < 3; ++i)
        test::startTask(call(i));
    ASSERT_TRUE(waitUntil([&] { return tunnel.pending != nullptr; }));
    EXPECT_EQ(store.state().kind(), GatewayEndpointState::Kind::connecting);
    tunnel.pending->resolve(40123);
    ASSERT_TRUE(waitUntil([&] { return done == 3; }));
    EXPECT_EQ(tunnel.starts, 1);
    for (const auto &r : results)
        EXPECT_EQ(r->url, QUrl(QStringLiteral("ws://127.0.0.1:40123")));
}

TEST_F(EndpointStoreTest, FailedTunnelStartIsReportedAndRetriedNextTime)
{
    mode = ConnectionMode::remote;
    setRemote(QStringLiteral("ssh"));
    GatewayEndpointStore store(deps());
    const auto call = test::startTask(store.requireConfig());
    ASSERT_TRUE(waitUntil([&] { return tunnel.pending != nullptr; }));
    tunnel.pending->reject(GatewayTransportError(QStringLiteral("ssh"), 255, QStringLiteral("host key mismatch")));
    ASSERT_TRUE(waitUntil([&] { return call->done; }));
    const QString reason = QStringLiteral("Remote control tunnel failed (host key mismatch)");
    EXPECT_EQ(errorText(call->error), reason);
    EXPECT_EQ(store.state(), GatewayEndpointState::unavailable(ConnectionMode::remote, reason));

    tunnel.pending.reset();
    tunnel.running = 40200; // someone brought the tunnel up meanwhile
    EXPECT_EQ(runTask(store.requireConfig())->url, QUrl(QStringLiteral("ws://127.0.0.1:40200")));
    EXPECT_EQ(tunnel.starts, 1);
}

TEST_F(EndpointStoreTest, LeavingRemoteCancelsTheTunnelStart)
{
    mode = ConnectionMode::remote;
    setRemote(QStringLiteral("ssh"));
    GatewayEndpointStore store(deps());
    const auto call = test::startTask(store.requireConfig());
    ASSERT_TRUE(waitUntil([&] { return tunnel.pending != nullptr; }));
    mode = ConnectionMode::local;
    runVoidTask(store.setMode(ConnectionMode::local));
    ASSERT_TRUE(waitUntil([&] { return call->done; }));
    EXPECT_THROW(std::rethrow_exception(call->error), CancelledError);
    // The resolution queued at creation (for remote) must not undo the switch to local.
    QCoreApplication::processEvents();
    EXPECT_EQ(store.state().mode(), ConnectionMode::local);
    EXPECT_EQ(store.state().kind(), GatewayEndpointState::Kind::ready);
    EXPECT_EQ(tunnel.starts, 1);
}

TEST_F(EndpointStoreTest, DirectTransport)
{
    mode = ConnectionMode::remote;
    setRemote(QStringLiteral("direct"), QStringLiteral("wss://gw.example.com"));
    GatewayEndpointStore store(deps());
    EXPECT_EQ(runTask(store.ensureRemoteControlTunnel()), std::optional<quint16>(443));
    EXPECT_EQ(tunnel.starts, 0);

    setRemote(QStringLiteral("direct"), QStringLiteral("ws://gw.example.com:1234"));
    runVoidTask(store.setMode(ConnectionMode::remote));
    EXPECT_EQ(store.state(),
        GatewayEndpointState::unavailable(
            ConnectionMode::remote, QStringLiteral("gateway.remote.url missing or invalid for direct transport")));
    EXPECT_EQ(errorText(failureOf(store.requireConfig())), QStringLiteral("gateway.remote.url missing or invalid"));
}

TEST_F(EndpointStoreTest, TailnetFallbackOnlyForATailnetBindOnLoopback)
{
    GatewayEndpointStore store(deps());
    const QUrl local(QStringLiteral("ws://LOCALHOST:19999"));
    tailnet = QStringLiteral("100.64.1.2");
    EXPECT_FALSE(runTask(store.maybeFallbackToTailnet(local))->has_value()); // bind mode not tailnet

    root = { { QStringLiteral("gateway"),
        AnyCodable::Object { { QStringLiteral("bind"), QStringLiteral("tailnet") } } } };
    EXPECT_FALSE(runTask(store.maybeFallbackToTailnet(QUrl(QStringLiteral("ws://[::1]:19999"))))->has_value());
    const auto fallback = runTask(store.maybeFallbackToTailnet(local));
    ASSERT_TRUE(fallback && *fallback);
    EXPECT_EQ((*fallback)->url.host(), QStringLiteral("100.64.1.2"));
    EXPECT_EQ(store.state().config().url.host(), QStringLiteral("100.64.1.2"));

    tailnet.reset();
    EXPECT_FALSE(runTask(store.maybeFallbackToTailnet(local))->has_value());
    mode = ConnectionMode::remote;
    tailnet = QStringLiteral("100.64.1.2");
    EXPECT_FALSE(runTask(store.maybeFallbackToTailnet(local))->has_value());
}
