// The control channel over a real gateway connection to the development gateway on loopback.
#include "DevGateway.h"
#include "Vantrel/Connection/AgentEventSink.h"
#include "Vantrel/Connection/CanvasDebugStatus.h"
#include "Vantrel/Connection/ControlChannel.h"
#include "Vantrel/Connection/GatewayConnection.h"
#include "Vantrel/Connection/PresenceBeacon.h"
#include "Vantrel/Connection/WorkActivitySink.h"
#include "VantrelProtocol/Json.h"

#include "../Support/LoopbackGatewayConnection.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTcpServer>

namespace ControlChannelTests {

using namespace vantrel;
using namespace std::chrono_literals;
using protocol::AnyCodable;
using vantrel::devgateway::DevGateway;
using vantrel::test::failureOf;
using vantrel::test::refusedUrl;
using vantrel::test::runTask;
using vantrel::test::runVoidTask;
using vantrel::test::waitUntil;
using State = ControlChannel::ConnectionState;

namespace {

const QString token = QStringLiteral("test-token");
constexpr int messagePort = 24680; // only printed in texts; nothing listens there

struct ToolCall
{
    QString sessionKey;
    QString phase;
    std::optional<QString> name;
    std::optional<QString> meta;
    std::optional<AnyCodable::Object> args;
};

// Records what the channel hands to the stores, the presence reporter and the canvas.
struct Neighbours final : AgentEventSink, WorkActivitySink, PresenceBeacon, CanvasDebugStatus
{
    void append(const ControlAgentEvent &event) override { agentEvents.append(event.id()); }
    void handleJob(const QString &sessionKey, const QString &state) override
    {
        jobs.append(sessionKey + QLatin1Char(' ') + state);
    }
    void handleTool(const QString &sessionKey, const QString &phase, const std::optional<QString> &name,
        const std::optional<QString> &meta, const std::optional<AnyCodable::Object> &args) override
    {
        tools.push_back({ sessionKey, phase, name, meta, args });
    }
    void sendImmediate(const QString &reason) override { beacons.append(reason); }
    void refreshDebugStatus() override { ++canvasRefreshes; }

    QStringList agentEvents;
    QStringList jobs;
    std::vector<ToolCall> tools;
    QStringList beacons;
    int canvasRefreshes = 0;
};

class ControlChannelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gateway.reset(DevGateway::start(0, token, QString()));
        ASSERT_TRUE(gateway);
        endpoint = GatewayEndpointConfig { gateway->url(), token, std::nullopt };
        connection = std::make_unique<GatewayConnection>(
            [this]() -> QCoro::Task<GatewayEndpointConfig> {
                ++providerCalls;
                GatewayEndpointConfig current = endpoint; // a copy (docs/coroutines.md, rule 1)
                co_return current;
            },
            std::nullopt, connectionEnvironment());
    }

    void TearDown() override
    {
        channel.reset();
        if (connection)
            runVoidTask(connection->shutdown());
    }

    GatewayConnection::Environment connectionEnvironment()
    {
        GatewayConnection::Environment env;
        env.connectionMode = [this] { return mode; };
        env.isPaused = [this] { return paused; };
        env.requestLocalGateway = [this] {
            ++localGatewayRequests;
            if (onLocalGatewayRequest)
                onLocalGatewayRequest();
        };
        env.stopRemoteTunnels = []() -> QCoro::Task<void> { co_return; };
        env.ensureRemoteControlTunnel = []() -> QCoro::Task<quint16> { co_return quint16(1); };
        env.fallbackToTailnet
            = [](QUrl) -> QCoro::Task<std::optional<GatewayEndpointConfig>> { co_return std::nullopt; };
        env.account = [] { return ChatSenderAccount {}; };
        env.backoff = { 1ms, 1ms, 1ms };
        env.channelTimings.connectTimeoutSeconds = 3;
        env.channelTimings.connectChallengeTimeoutSeconds = 2;
        env.channelTimings.defaultRequestTimeoutMs = 3000;
        env.channelTimings.maxReconnectAttempts = 0;
        return env;
    }

    ControlChannel &makeChannel()
    {
        ControlChannel::Dependencies deps;
        deps.connection = connection.get();
        deps.connectionMode = [this] { return mode; };
        deps.ensureRemoteControlTunnel = [this]() -> QCoro::Task<quint16> {
            ++tunnelEnsures;
            if (tunnelError)
                throw GatewayTransportError(QStringLiteral("ssh"), 255, *tunnelError);
            co_return quint16(40000);
        };
        deps.messages = { [] { return messagePort; }, [this] { return settingsRemote; } };
        deps.nowMs = [this] { return nowMs; };
        deps.agentEvents = &neighbours;
        deps.workActivity = &neighbours;
        deps.presence = &neighbours;
        deps.canvas = &neighbours;
        channel = std::make_unique<ControlChannel>(deps);
        return *channel;
    }

    // Waits until no recovery runs; true when one ran since the last call.
    bool recoveryRan()
    {
        QCoreApplication::processEvents();
        EXPECT_TRUE(waitUntil([&] { return !channel->isRecovering(); }));
        const bool ran = recoveries > handledRecoveries;
        handledRecoveries = recoveries;
        return ran;
    }

    void countRecoveries()
    {
        QObject::connect(channel.get(), &ControlChannel::recoveryFinished, channel.get(), [this] { ++recoveries; });
    }

    test::IsolatedEnvironment isolated;
    std::unique_ptr<DevGateway> gateway;
    GatewayEndpointConfig endpoint;
    std::unique_ptr<GatewayConnection> connection;
    std::unique_ptr<ControlChannel> channel;
    Neighbours neighbours;
    ConnectionMode mode = ConnectionMode::local;
    bool paused = false;
    bool settingsRemote = false;
    qint64 nowMs = 100000;
    int providerCalls = 0;
    int localGatewayRequests = 0;
    std::function<void()> onLocalGatewayRequest;
    int tunnelEnsures = 0;
    std::optional<QString> tunnelError;
    int recoveries = 0;
    int handledRecoveries = 0;
};

const QString refusedText = QStringLiteral("Cannot reach gateway at localhost:24680; ensure the gateway is running.");

} // namespace

TEST_F(ControlChannelTest, ConfigureConnectsAndProvesTheLinkWithHealth)
{
    auto &control = makeChannel();
    EXPECT_EQ(control.state(), State::disconnected());
    QSignalSpy changes(&control, &ControlChannel::stateChanged);
    runVoidTask(control.configure());
    EXPECT_EQ(control.state(), State::connected());
    EXPECT_TRUE(gateway->receivedMethods().contains(QStringLiteral("health")));
    EXPECT_EQ(control.authSourceLabel(), QStringLiteral("Auth: shared token (gateway.auth.token)"));
    EXPECT_EQ(neighbours.beacons, QStringList { QStringLiteral("connect") });
    EXPECT_GE(changes.count(), 2); // connecting, connected (the hello may land in between)
    EXPECT_GE(neighbours.canvasRefreshes, 2);
    EXPECT_FALSE(control.isRecovering());

    // A channel made after the link came up starts connected from the cached hello.
    channel.reset();
    auto &late = makeChannel();
    EXPECT_EQ(late.state(), State::connected());

    // Remote settings name the remote key in the label.
    settingsRemote = true;
    runVoidTask(late.refreshEndpoint(QStringLiteral("test")));
    EXPECT_EQ(late.authSourceLabel(), QStringLiteral("Auth: shared token (gateway.remote.token)"));
}

TEST_F(ControlChannelTest, AnUnhealthyOrUnreachableGatewayDegradesTheLink)
{
    auto &control = makeChannel();
    countRecoveries();
    gateway->state().healthOk = false;
    // The recovery starts from the event loop and may already run while configure() is awaited,
    // so the state is checked once it has finished: both end on the same reason.
    runVoidTask(control.configure());
    EXPECT_TRUE(recoveryRan());
    EXPECT_EQ(control.state(), State::degraded(QStringLiteral("Gateway error: gateway health not ok")));
    EXPECT_TRUE(neighbours.beacons.isEmpty());

    // A new reason 10 s later: the refresh and its recovery both end degraded.
    nowMs += 10000;
    endpoint = GatewayEndpointConfig { refusedUrl(), token, std::nullopt };
    runVoidTask(control.refreshEndpoint(QStringLiteral("test")));
    EXPECT_TRUE(recoveryRan());
    EXPECT_EQ(control.state(), State::degraded(refusedText));
}

TEST_F(ControlChannelTest, RequestsKeepTheStateInStepAndThrowTheSameText)
{
    auto &control = makeChannel();
    countRecoveries();
    const auto echoed
        = runTask(control.request(QStringLiteral("echo"), AnyCodable::Object { { QStringLiteral("a"), 1 } }));
    ASSERT_TRUE(echoed);
    EXPECT_EQ(control.state(), State::connected());

    QSignalSpy changes(&control, &ControlChannel::stateChanged);
    const auto failure = [&](const QString &method = QStringLiteral("echo")) {
        gateway->failNextRequests(method, 1);
        try {
            runTask(control.request(method));
        } catch (const ControlChannelError &e) {
            EXPECT_EQ(e.kind(), ControlChannelError::Kind::badResponse);
            return e.message();
        }
        return QStringLiteral("no error");
    };
    QStringList reasons;
    QObject::connect(
        &control, &ControlChannel::stateChanged, &control, [&] { reasons.append(control.state().reason); });
    const QString first = failure();
    EXPECT_TRUE(first.startsWith(QStringLiteral("Gateway error: "))) << first.toStdString();
    EXPECT_TRUE(reasons.contains(first));
    EXPECT_TRUE(recoveryRan()); // the recovery reconnected
    EXPECT_EQ(control.state(), State::connected());

    // The same failure twice within 10 s: observers hear of it once, no second recovery.
    changes.clear();
    EXPECT_EQ(failure(), first);
    EXPECT_EQ(failure(), first);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_FALSE(recoveryRan());
}

// A gateway that answers "unknown method" failed the call like any other: the caller gets the
// gateway's words, the link is degraded with them and a recovery is scheduled, and the next
// call that succeeds restores the link. A call its caller withdraws before a retry says nothing
// about the link.
TEST_F(ControlChannelTest, AnUnknownMethodDegradesTheLinkUntilACallSucceeds)
{
    // Unconfigured: a recovery repairs nothing, so a degraded link stays so until a call lifts it.
    mode = ConnectionMode::unconfigured;
    auto &control = makeChannel();
    countRecoveries();
    gateway->failNextRequests(QStringLiteral("echo"), 1);
    EXPECT_TRUE(failureOf(control.request(QStringLiteral("echo"))));
    EXPECT_EQ(control.state().kind, State::Kind::degraded);
    EXPECT_TRUE(recoveryRan());
    runTask(control.request(QStringLiteral("echo")));
    EXPECT_EQ(control.state(), State::connected());
    nowMs += 60000;

    const QString unknown
        = QStringLiteral("Gateway error: no.such.method: [INVALID_REQUEST] unknown method: no.such.method");
    try {
        runTask(control.request(QStringLiteral("no.such.method")));
        ADD_FAILURE() << "no error";
    } catch (const ControlChannelError &e) {
        EXPECT_EQ(e.message(), unknown);
    }
    EXPECT_EQ(control.state(), State::degraded(unknown));
    EXPECT_TRUE(recoveryRan());
    runTask(control.request(QStringLiteral("echo")));
    EXPECT_EQ(control.state(), State::connected());

    // The gateway has gone and the local repair would retry; the caller has withdrawn by then.
    mode = ConnectionMode::local;
    endpoint = GatewayEndpointConfig { refusedUrl(), token, std::nullopt };
    CancellationToken withdrawn;
    withdrawn.cancel();
    EXPECT_THROW(
        runTask(control.request(QStringLiteral("echo"), std::nullopt, std::nullopt, withdrawn)), CancelledError);
    EXPECT_EQ(localGatewayRequests, 1);
    EXPECT_EQ(control.state(), State::connected());
    EXPECT_FALSE(recoveryRan());
}

TEST_F(ControlChannelTest, HealthLastHeartbeatAndSystemEvents)
{
    auto &control = makeChannel();
    runTask(control.health(2.5));
    EXPECT_EQ(gateway->state().lastParams[QStringLiteral("health")].find(QStringLiteral("timeout"))->asInteger(), 2500);
    ASSERT_TRUE(control.lastPingMs().has_value());
    EXPECT_GE(*control.lastPingMs(), 0.0);
    runTask(control.health());
    EXPECT_TRUE(gateway->state().lastParams[QStringLiteral("health")].isNull());
    EXPECT_EQ(control.state(), State::connected());

    const auto none = runTask(control.lastHeartbeat());
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->has_value());
    EXPECT_EQ(control.state(), State::connected());
    devgateway::pushHeartbeat(gateway->state(),
        { { QStringLiteral("ts"), 12.5 }, { QStringLiteral("status"), QStringLiteral("sent") },
            { QStringLiteral("hasMedia"), false } });
    const auto beat = runTask(control.lastHeartbeat());
    ASSERT_TRUE(beat && *beat);
    EXPECT_EQ((*beat)->status, QStringLiteral("sent"));
    EXPECT_EQ((*beat)->hasMedia, std::optional<bool>(false));

    // A heartbeat without the status does not decode: the error passes, the link stays up.
    gateway->state().lastHeartbeat = AnyCodable::Object { { QStringLiteral("ts"), 1 } };
    EXPECT_THROW(runTask(control.lastHeartbeat()), GatewayDecodingError);
    EXPECT_EQ(control.state(), State::connected());

    runVoidTask(control.sendSystemEvent(QStringLiteral("hello"),
        { { QStringLiteral("text"), QStringLiteral("old") }, { QStringLiteral("mode"), QStringLiteral("x") } }));
    const AnyCodable sent = gateway->state().systemEvents.back();
    EXPECT_EQ(sent.find(QStringLiteral("text"))->asString(), QStringLiteral("hello"));
    EXPECT_EQ(sent.find(QStringLiteral("mode"))->asString(), QStringLiteral("x"));

    mode = ConnectionMode::unconfigured; // the recovery a disconnect schedules stays idle
    runVoidTask(control.disconnect());
    QCoreApplication::processEvents();
    EXPECT_EQ(control.state(), State::disconnected());
    EXPECT_FALSE(control.lastPingMs());
    EXPECT_FALSE(control.authSourceLabel());

    // Again while disconnected: nobody hears of a change, the canvas line is refreshed anyway.
    QSignalSpy changes(&control, &ControlChannel::stateChanged);
    const int refreshes = neighbours.canvasRefreshes;
    runVoidTask(control.disconnect());
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(neighbours.canvasRefreshes, refreshes + 1);
}

TEST_F(ControlChannelTest, RecoveryReachesTheCurrentEndpointAndIsSpacedTenSeconds)
{
    auto &control = makeChannel();
    countRecoveries();
    // The configure's own repair asks for the local gateway in vain; when the recovery asks,
    // the gateway comes up at another address, and the recovery's refresh must go there.
    endpoint = GatewayEndpointConfig { refusedUrl(), token, std::nullopt };
    onLocalGatewayRequest = [this] {
        if (localGatewayRequests == 2)
            endpoint = GatewayEndpointConfig { gateway->url(), token, std::nullopt };
    };
    runVoidTask(control.configure());
    EXPECT_TRUE(recoveryRan());
    EXPECT_EQ(control.state(), State::connected());
    EXPECT_EQ(localGatewayRequests, 2);

    // A new degraded text 9.9 s after the last start: nothing; at 10 s: a recovery.
    nowMs += 9900;
    gateway->failNextRequests(QStringLiteral("echo"), 1);
    EXPECT_THROW(runTask(control.request(QStringLiteral("echo"))), ControlChannelError);
    EXPECT_FALSE(recoveryRan());
    nowMs += 100;
    runTask(control.request(QStringLiteral("echo")));
    gateway->failNextRequests(QStringLiteral("config.get"), 1);
    EXPECT_THROW(runTask(control.request(QStringLiteral("config.get"))), ControlChannelError);
    EXPECT_TRUE(recoveryRan());
}

TEST_F(ControlChannelTest, RecoveryWhilePausedNeverStartsTheLocalGateway)
{
    auto &control = makeChannel();
    countRecoveries();
    paused = true;
    endpoint = GatewayEndpointConfig { refusedUrl(), token, std::nullopt };
    runVoidTask(control.configure());
    EXPECT_TRUE(recoveryRan());
    EXPECT_EQ(localGatewayRequests, 0);
    EXPECT_EQ(control.state(), State::degraded(refusedText));
}

TEST_F(ControlChannelTest, RecoveryPerMode)
{
    auto &control = makeChannel();
    countRecoveries();
    runVoidTask(control.configure());
    const int handshakes = gateway->handshakeCount();

    // Unconfigured: the recovery that a disconnect schedules ends at once.
    mode = ConnectionMode::unconfigured;
    runVoidTask(control.disconnect());
    EXPECT_TRUE(recoveryRan());
    EXPECT_EQ(control.state(), State::disconnected());
    EXPECT_EQ(gateway->handshakeCount(), handshakes);

    // Remote: a failing tunnel is logged and the refresh runs anyway.
    mode = ConnectionMode::remote;
    tunnelError = QStringLiteral("no route");
    nowMs += 10000;
    runTask(control.request(QStringLiteral("echo")));
    runVoidTask(control.disconnect());
    EXPECT_TRUE(recoveryRan());
    EXPECT_EQ(tunnelEnsures, 1);
    EXPECT_EQ(control.state(), State::connected());

    // Cloud: no tunnel, no local gateway; just the refresh.
    mode = ConnectionMode::cloud;
    nowMs += 10000;
    runVoidTask(control.disconnect());
    EXPECT_TRUE(recoveryRan());
    EXPECT_EQ(tunnelEnsures, 1);
    EXPECT_EQ(localGatewayRequests, 0);
    EXPECT_EQ(control.state(), State::connected());
}

TEST_F(ControlChannelTest, ConfigureForRemoteEnsuresTheTunnelFirst)
{
    auto &control = makeChannel();
    mode = ConnectionMode::remote;
    runVoidTask(control.configure(ControlChannel::Mode::remote(QStringLiteral("me@host"), QStringLiteral("  "))));
    EXPECT_EQ(tunnelEnsures, 1);
    EXPECT_EQ(control.state(), State::connected());

    tunnelError = QStringLiteral("Remote mode is not enabled");
    const auto error = failureOf(control.configure(ControlChannel::Mode::remote(QStringLiteral("me@host"), QString())));
    ASSERT_TRUE(error);
    EXPECT_EQ(GatewayErrors::describe(error), QStringLiteral("Remote mode is not enabled"));
    EXPECT_EQ(control.state(), State::degraded(QStringLiteral("Remote mode is not enabled")));
}

TEST_F(ControlChannelTest, PushedEventsAreRouted)
{
    auto &control = makeChannel();
    runVoidTask(control.configure());
    QSignalSpy beats(&control, &ControlChannel::controlHeartbeat);
    const auto agent = [&](const char *json) {
        gateway->broadcastEvent(QStringLiteral("agent"), *protocol::Json::parse(QByteArrayView(json)));
    };
    agent(R"({"runId":"r","seq":1,"stream":"job","ts":1,"data":{"state":"started","sessionKey":"s1"}})");
    agent(R"({"runId":"r","seq":2,"stream":"job","ts":1,"data":{"state":7}})");
    agent(R"({"seq":3,"stream":"job","ts":1,"data":{"state":"done"}})"); // no runId: dropped
    agent(R"({"runId":"r","seq":4,"stream":"TOOL","ts":1,"data":{"sessionKey":5,"name":"bash","args":[1]}})");
    agent(R"({"runId":"r","seq":5,"stream":"Tool","ts":1,"data":{"phase":"start","meta":"m","args":{"cmd":"ls"}}})");
    agent(R"({"runId":"r","seq":6,"stream":"assistant","ts":1,"data":{}})");
    gateway->broadcastEvent(QStringLiteral("Agent"),
        *protocol::Json::parse(
            QByteArrayView(R"({"runId":"x","seq":1,"stream":"job","ts":1,"data":{"state":"started"}})")));
    devgateway::pushHeartbeat(
        gateway->state(), { { QStringLiteral("ts"), 3 }, { QStringLiteral("status"), QStringLiteral("ok") } });
    devgateway::pushHeartbeat(gateway->state(), { { QStringLiteral("ts"), 4 } }); // no status: nothing
    gateway->broadcastEvent(QStringLiteral("Heartbeat"),
        AnyCodable(
            AnyCodable::Object { { QStringLiteral("ts"), 5 }, { QStringLiteral("status"), QStringLiteral("ok") } }));
    ASSERT_TRUE(waitUntil([&] { return neighbours.agentEvents.size() == 5 && beats.count() >= 1; }));
    QCoreApplication::processEvents();

    EXPECT_EQ(neighbours.agentEvents,
        (QStringList { QStringLiteral("r-1"), QStringLiteral("r-2"), QStringLiteral("r-4"), QStringLiteral("r-5"),
            QStringLiteral("r-6") }));
    EXPECT_EQ(neighbours.jobs, QStringList { QStringLiteral("s1 started") });
    ASSERT_EQ(neighbours.tools.size(), 2u);
    EXPECT_EQ(neighbours.tools[0].sessionKey, QStringLiteral("main"));
    EXPECT_EQ(neighbours.tools[0].phase, QString());
    EXPECT_EQ(neighbours.tools[0].name, QStringLiteral("bash"));
    EXPECT_FALSE(neighbours.tools[0].args.has_value());
    EXPECT_EQ(neighbours.tools[1].phase, QStringLiteral("start"));
    EXPECT_EQ(neighbours.tools[1].meta, QStringLiteral("m"));
    ASSERT_TRUE(neighbours.tools[1].args.has_value());
    EXPECT_EQ(neighbours.tools[1].args->at(QStringLiteral("cmd")).asString(), QStringLiteral("ls"));

    ASSERT_EQ(beats.count(), 1);
    const auto decoded = protocol::decodeJson<ControlHeartbeatEvent>(beats.at(0).at(0).toByteArray());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->ts, 3.0);
    EXPECT_FALSE(beats.at(0).at(0).toByteArray().contains("preview")); // absent fields are left out

    // "shutdown" degrades the link; a second one while degraded so changes nothing. (No
    // reconnect in between: a recovery in unconfigured mode ends at once.)
    countRecoveries();
    mode = ConnectionMode::unconfigured;
    QSignalSpy changes(&control, &ControlChannel::stateChanged);
    devgateway::pushShutdown(gateway->state(), QStringLiteral("restart"));
    ASSERT_TRUE(waitUntil([&] { return control.state() == State::degraded(QStringLiteral("gateway shutdown")); }));
    EXPECT_TRUE(recoveryRan());
    const int refreshes = neighbours.canvasRefreshes;
    devgateway::pushShutdown(gateway->state(), QStringLiteral("restart"));
    ASSERT_TRUE(waitUntil([&] { return neighbours.canvasRefreshes > refreshes; }));
    EXPECT_FALSE(recoveryRan());
    EXPECT_EQ(changes.count(), 1);
}

TEST(ControlChannelArgs, OnlyObjectsPass)
{
    const AnyCodable object(AnyCodable::Object { { QStringLiteral("k"), 1 } });
    const AnyCodable array(AnyCodable::Array { AnyCodable(1) });
    const AnyCodable text(QStringLiteral("x"));
    const AnyCodable null;
    EXPECT_TRUE(ControlChannel::bridgeToProtocolArgs(&object).has_value());
    EXPECT_FALSE(ControlChannel::bridgeToProtocolArgs(&array).has_value());
    EXPECT_FALSE(ControlChannel::bridgeToProtocolArgs(&text).has_value());
    EXPECT_FALSE(ControlChannel::bridgeToProtocolArgs(&null).has_value());
    EXPECT_FALSE(ControlChannel::bridgeToProtocolArgs(nullptr).has_value());
}

} // namespace ControlChannelTests
