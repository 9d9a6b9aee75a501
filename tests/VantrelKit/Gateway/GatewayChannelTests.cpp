// The gateway channel against the development gateway over loopback.

#include "DevGateway.h"

#include "VantrelKit/Gateway/GatewayChannelActor.h"
#include "VantrelKit/Gateway/GatewayDebugLog.h"
#include "VantrelKit/Identity/DeviceAuthStore.h"
#include "VantrelKit/Identity/DeviceIdentityStore.h"
#include "VantrelProtocol/Json.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include <limits>
#include <sys/stat.h>

using namespace vantrel;
using protocol::AnyCodable;
using vantrel::devgateway::DevGateway;
using vantrel::devgateway::DevGatewayOptions;
using vantrel::devgateway::DevGatewayRejection;
using vantrel::test::failureOf;
using vantrel::test::runPastArmedTimers;
using vantrel::test::runTask;
using vantrel::test::runVoidTask;
using vantrel::test::waitUntil;

namespace {

GatewayChannelTimings fastTimings()
{
    GatewayChannelTimings t;
    t.connectTimeoutSeconds = 3;
    t.connectChallengeTimeoutSeconds = 0.3;
    t.keepaliveIntervalSeconds = 0.05;
    t.watchdogIntervalSeconds = 600; // off unless a test wants it
    t.defaultRequestTimeoutMs = 3000;
    t.initialBackoffMs = 5;
    t.maxBackoffMs = 20;
    t.deviceTokenRetryBackoffMs = 2;
    t.maxReconnectAttempts = 3;
    return t;
}

QString describe(const std::exception_ptr &e)
{
    return e ? GatewayErrors::describe(e) : QStringLiteral("(no error)");
}

template<typename E> const E *as(const std::exception_ptr &error, E &storage)
{
    try {
        std::rethrow_exception(error);
    } catch (const E &e) {
        storage = e;
        return &storage;
    } catch (...) {
        return nullptr;
    }
}

class GatewayChannelTest : public ::testing::Test
{
protected:
    void startGateway(DevGatewayOptions options = {})
    {
        if (options.tickIntervalMs == 30000)
            options.tickIntervalMs = 60000; // no ticks unless a test asks
        gateway = std::make_unique<DevGateway>(options);
        ASSERT_TRUE(gateway->listen()) << gateway->errorString().toStdString();
    }

    std::unique_ptr<GatewayChannelActor> makeChannel(std::optional<QString> token = std::nullopt,
        std::optional<QString> password = std::nullopt, GatewayChannelTimings timings = fastTimings(),
        std::optional<QUrl> url = std::nullopt)
    {
        return std::make_unique<GatewayChannelActor>(
            url.value_or(gateway->url()), token, std::nullopt, password, std::nullopt,
            [this](GatewayPush push) -> QCoro::Task<void> {
                pushes.push_back(push);
                co_return;
            },
            std::nullopt,
            [this](QString reason) -> QCoro::Task<void> {
                disconnects.append(reason);
                co_return;
            },
            timings);
    }

    int countEvents(const QString &name) const
    {
        int n = 0;
        for (const auto &p : pushes)
            n += p.event() && p.event()->event == name;
        return n;
    }

    std::vector<GatewaySeqGap> gaps() const
    {
        std::vector<GatewaySeqGap> result;
        for (const auto &p : pushes) {
            if (p.seqGap())
                result.push_back(*p.seqGap());
        }
        return result;
    }

    vantrel::test::IsolatedEnvironment env;
    std::unique_ptr<DevGateway> gateway;
    std::vector<GatewayPush> pushes;
    QStringList disconnects;
};

DevGatewayOptions tokenOptions()
{
    DevGatewayOptions options;
    options.token = QStringLiteral("secret");
    return options;
}

DevGatewayOptions tickOptions(int ms)
{
    DevGatewayOptions options;
    options.tickIntervalMs = ms;
    return options;
}

AnyCodable::Object echoParams(qint64 n)
{
    return { { QStringLiteral("n"), n } };
}

} // namespace

TEST_F(GatewayChannelTest, SignedHandshakeSendsTheDefaultsAndStoresTheDeviceToken)
{
    startGateway(tokenOptions());
    auto channel = makeChannel(QStringLiteral("secret"));
    ASSERT_FALSE(failureOf(channel->connect()));
    EXPECT_TRUE(channel->isConnected());
    EXPECT_EQ(channel->authSource(), GatewayAuthSource::sharedToken);
    EXPECT_EQ(gateway->handshakeCount(), 1);

    ASSERT_EQ(gateway->connectRequests().size(), 1);
    const AnyCodable &params = gateway->connectRequests().first();
    EXPECT_EQ(params.find(QStringLiteral("minProtocol"))->asInteger(), 3);
    EXPECT_EQ(params.find(QStringLiteral("maxProtocol"))->asInteger(), 3);
    EXPECT_TRUE(params.find(QStringLiteral("caps"))->asArray().empty());
    EXPECT_FALSE(params.find(QStringLiteral("commands")));
    EXPECT_FALSE(params.find(QStringLiteral("permissions")));
    EXPECT_FALSE(params.find(QStringLiteral("pathEnv")));
    EXPECT_EQ(params.find(QStringLiteral("role"))->asString(), QStringLiteral("operator"));
    EXPECT_EQ(params.find(QStringLiteral("scopes"))->asArray().size(), 5u);
    EXPECT_EQ(params.find(QStringLiteral("scopes"))->asArray().front().asString(), QStringLiteral("operator.admin"));
    EXPECT_EQ(
        params.find(QStringLiteral("client"))->find(QStringLiteral("id"))->asString(), QStringLiteral("vantrel-macos"));
    EXPECT_EQ(params.find(QStringLiteral("client"))->find(QStringLiteral("mode"))->asString(), QStringLiteral("ui"));
    EXPECT_EQ(params.find(QStringLiteral("auth"))->find(QStringLiteral("token"))->asString(), QStringLiteral("secret"));
    EXPECT_TRUE(params.find(QStringLiteral("device")));

    ASSERT_TRUE(waitUntil([&] { return !pushes.empty(); }));
    EXPECT_TRUE(pushes.front().snapshot());
    const auto identity = DeviceIdentityStore::loadOrCreate();
    const auto stored = DeviceAuthStore::loadToken(identity.deviceId, QStringLiteral("operator"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->token, gateway->issuedDeviceToken(identity.deviceId, QStringLiteral("operator")));

    // Connected and running: no further traffic.
    ASSERT_FALSE(failureOf(channel->connect()));
    EXPECT_EQ(gateway->connectionCount(), 1);
}

TEST_F(GatewayChannelTest, ConcurrentConnectsShareOneAttempt)
{
    startGateway();
    auto channel = makeChannel();
    int done = 0;
    auto one = [&]() -> QCoro::Task<void> {
        co_await channel->connect();
        ++done;
    };
    auto a = one();
    auto b = one();
    auto c = one();
    ASSERT_TRUE(waitUntil([&] { return done == 3; }));
    EXPECT_EQ(gateway->connectionCount(), 1);
    EXPECT_EQ(gateway->handshakeCount(), 1);
}

TEST_F(GatewayChannelTest, ChallengeNoiseIsSkippedAndAMissingChallengeTimesOut)
{
    startGateway();
    const QByteArray blank = R"({"type":"event","event":"connect.challenge","payload":{"nonce":"  "}})";
    gateway->setPreChallengeFrames({ "not json", blank, R"({"type":"event","event":"other","payload":{}})" });
    auto channel = makeChannel();
    EXPECT_FALSE(failureOf(channel->connect()));
    ASSERT_FALSE(failureOf(channel->shutdown()));

    gateway->setWithholdChallenge(true);
    auto late = makeChannel();
    const auto error = failureOf(late->connect());
    EXPECT_EQ(describe(error),
        QStringLiteral("connect to gateway @ ") + gateway->url().toString()
            + QStringLiteral(": connect challenge timed out"));
    ASSERT_FALSE(disconnects.isEmpty());
    EXPECT_TRUE(disconnects.back().startsWith(QStringLiteral("connect failed: connect to gateway @")));
}

TEST_F(GatewayChannelTest, RejectedConnectsSurfaceTheGatewayDetails)
{
    startGateway();
    gateway->rejectNextConnects(1,
        DevGatewayRejection {
            QStringLiteral("AUTH_RATE_LIMITED"), QString(), false, QStringLiteral("wait_then_retry") });
    auto channel = makeChannel();
    const auto error = failureOf(channel->request(QStringLiteral("health")));
    GatewayConnectAuthError storage(QString(), std::nullopt, false, std::nullopt);
    const auto *auth = as(error, storage);
    ASSERT_TRUE(auth) << describe(error).toStdString();
    EXPECT_EQ(auth->message(), QStringLiteral("gateway connect failed"));
    EXPECT_EQ(auth->detail(), GatewayConnectAuthDetailCode::authRateLimited);
    EXPECT_EQ(auth->recommendedNextStep(), GatewayConnectRecoveryNextStep::waitThenRetry);
    // A request's own connect reports the error but never pauses reconnection.
    EXPECT_FALSE(channel->isReconnectPausedForAuthFailure());
}

TEST_F(GatewayChannelTest, RequestsMatchOutOfOrderResponsesAndTimeOut)
{
    startGateway();
    auto channel = makeChannel();
    gateway->setReplyDelay(QStringLiteral("echo"), 80);
    std::optional<QByteArray> slow;
    std::optional<QByteArray> fast;
    auto slowTask
        = [&]() -> QCoro::Task<void> { slow = co_await channel->request(QStringLiteral("echo"), echoParams(1)); };
    auto running = slowTask();
    ASSERT_TRUE(waitUntil([&] { return gateway->receivedMethods().contains(QStringLiteral("echo")); }));
    gateway->setReplyDelay(QStringLiteral("echo"), 0);
    auto fastTask
        = [&]() -> QCoro::Task<void> { fast = co_await channel->request(QStringLiteral("echo"), echoParams(2)); };
    auto running2 = fastTask();
    ASSERT_TRUE(waitUntil([&] { return slow && fast; }));
    EXPECT_EQ(*fast, QByteArray(R"({"n":2})"));
    EXPECT_EQ(*slow, QByteArray(R"({"n":1})"));

    // No params: the echo answers without payload, which reads as zero bytes.
    EXPECT_EQ(runTask(channel->request(QStringLiteral("echo"))).value_or("x"), QByteArray());

    gateway->setReplyDelay(QStringLiteral("health"), -1);
    const auto timeout = failureOf(channel->request(QStringLiteral("health"), std::nullopt, 40.7));
    EXPECT_EQ(describe(timeout), QStringLiteral("gateway request timed out after 40ms"));

    const auto refused = failureOf(channel->request(
        QStringLiteral("config.set"), AnyCodable::Object { { QStringLiteral("raw"), QStringLiteral("[") } }));
    GatewayResponseError storage(QString(), {}, {}, {});
    const auto *response = as(refused, storage);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->code(), QStringLiteral("INVALID_REQUEST"));
    EXPECT_TRUE(response->details().count(QStringLiteral("message")));
}

TEST_F(GatewayChannelTest, AReplyAndTheEventBehindItInOneWriteReachTheirHandlersInOrder)
{
    startGateway();
    auto channel = makeChannel();
    ASSERT_FALSE(failureOf(channel->connect()));
    for (int round = 1; round <= 20; ++round) {
        gateway->followNextReplyWithEvent(QStringLiteral("echo"), QStringLiteral("after"),
            AnyCodable(AnyCodable::Object { { QStringLiteral("round"), round } }));
        std::optional<int> eventsSeenWithReply;
        auto ask = [&]() -> QCoro::Task<void> {
            co_await channel->request(QStringLiteral("echo"), echoParams(round));
            eventsSeenWithReply = countEvents(QStringLiteral("after"));
        };
        auto running = ask();
        ASSERT_TRUE(waitUntil([&] { return countEvents(QStringLiteral("after")) == round; }));
        // The reply was handled before the event that followed it on the socket.
        ASSERT_EQ(eventsSeenWithReply, round - 1) << "round " << round;
    }
}

TEST_F(GatewayChannelTest, MalformedFramesAreDroppedAndSequenceGapsReported)
{
    startGateway();
    auto channel = makeChannel();
    ASSERT_FALSE(failureOf(channel->connect()));
    gateway->broadcastEvent(QStringLiteral("a"), AnyCodable()); // seq 1
    gateway->sendRaw("{not json", true);
    gateway->sendRaw(R"({"type":"event","event":"text","seq":2})", false); // as a text message
    gateway->skipSequence(2);
    gateway->broadcastEvent(QStringLiteral("b"), AnyCodable()); // seq 4
    ASSERT_TRUE(waitUntil([&] { return countEvents(QStringLiteral("b")) == 1; }));
    EXPECT_EQ(countEvents(QStringLiteral("text")), 1);
    ASSERT_EQ(gaps().size(), 1u);
    EXPECT_EQ(gaps()[0].expected, 3);
    EXPECT_EQ(gaps()[0].received, 4);
    EXPECT_EQ(channel->lastSeq(), 4);

    // At the top of the range nothing can be missing: no overflowed gap.
    gateway->setNextSequence(std::numeric_limits<qint64>::max());
    gateway->broadcastEvent(QStringLiteral("top"), AnyCodable());
    gateway->broadcastEvent(QStringLiteral("wrapped"), AnyCodable());
    ASSERT_TRUE(waitUntil([&] { return countEvents(QStringLiteral("wrapped")) == 1; }));
    ASSERT_EQ(gaps().size(), 2u); // 4 -> max is a real gap
    EXPECT_EQ(gaps()[1].expected, 5);
    EXPECT_EQ(channel->lastSeq(), 1);

    // A challenge after the handshake is neither delivered nor counted.
    gateway->sendRaw(R"({"type":"event","event":"connect.challenge","seq":99,"payload":{"nonce":"x"}})");
    EXPECT_FALSE(failureOf(channel->request(QStringLiteral("health"))));
    EXPECT_EQ(countEvents(QStringLiteral("connect.challenge")), 0);
    EXPECT_EQ(channel->lastSeq(), 1);
}

TEST_F(GatewayChannelTest, HelloTickIntervalIsOnlyTakenWhenUsable)
{
    startGateway();
    struct Case
    {
        AnyCodable value;
        double expected;
    };
    const QList<Case> cases { { AnyCodable(qint64(0)), 30000 }, { AnyCodable(qint64(-5)), 30000 },
        { AnyCodable(QStringLiteral("fast")), 30000 }, { AnyCodable(qint64(15000)), 15000 },
        { AnyCodable(1500.5), 1500.5 } };
    for (const Case &c : cases) {
        gateway->setHelloTickInterval(c.value);
        auto channel = makeChannel();
        ASSERT_FALSE(failureOf(channel->connect()));
        EXPECT_EQ(channel->tickIntervalMs(), c.expected);
        ASSERT_FALSE(failureOf(channel->shutdown()));
    }
}

TEST_F(GatewayChannelTest, MissedTicksFailRequestsAndReconnect)
{
    startGateway(tickOptions(50));
    auto channel = makeChannel();
    ASSERT_FALSE(failureOf(channel->connect()));
    ASSERT_TRUE(waitUntil([&] { return countEvents(QStringLiteral("tick")) >= 2; }));
    // A tick watch started by the hello is still running well after the handshake.
    EXPECT_TRUE(channel->isConnected());
    gateway->setTicking(false);
    gateway->setReplyDelay(QStringLiteral("health"), -1);
    const auto error = failureOf(channel->request(QStringLiteral("health"), std::nullopt, 5000));
    GatewayTransportError storage(QString(), 0, QString());
    const auto *transport = as(error, storage);
    ASSERT_TRUE(transport) << describe(error).toStdString();
    EXPECT_EQ(transport->code(), 4);
    EXPECT_EQ(transport->description(), QStringLiteral("gateway tick missed; reconnecting"));
    gateway->setTicking(true);
    EXPECT_TRUE(waitUntil([&] { return gateway->handshakeCount() >= 2 && channel->isConnected(); }));
}

TEST_F(GatewayChannelTest, SocketFailureReconnectsWithBackoffUntilTheBudgetIsSpent)
{
    startGateway();
    auto channel = makeChannel();
    ASSERT_FALSE(failureOf(channel->connect()));
    gateway->closeAll(1011, QStringLiteral("bye"));
    ASSERT_TRUE(waitUntil([&] { return gateway->handshakeCount() == 2 && channel->isConnected(); }));
    ASSERT_FALSE(disconnects.isEmpty());
    EXPECT_TRUE(disconnects.front().startsWith(QStringLiteral("receive failed: gateway receive: ")));
    EXPECT_EQ(channel->reconnectAttempts(), 0);
    EXPECT_EQ(channel->backoffMs(), 5);

    gateway->setRefuseConnections(true);
    const int before = gateway->connectionCount();
    gateway->closeAll(1011);
    ASSERT_TRUE(waitUntil([&] { return channel->reconnectAttempts() > 3; }));
    EXPECT_EQ(gateway->connectionCount() - before, 3);
    EXPECT_EQ(channel->backoffMs(), 20);
}

TEST_F(GatewayChannelTest, TheWatchdogLeavesAScheduledReconnectAlone)
{
    startGateway();
    GatewayChannelTimings timings = fastTimings();
    timings.watchdogIntervalSeconds = 0.01;
    // The schedule sleeps long between its attempts, while the watchdog looks every 10 ms.
    timings.initialBackoffMs = 300;
    timings.maxBackoffMs = 300;
    timings.maxReconnectAttempts = 100;
    auto channel = makeChannel(std::nullopt, std::nullopt, timings);
    ASSERT_FALSE(failureOf(channel->connect()));
    gateway->setRefuseConnections(true);
    const int before = gateway->connectionCount();
    gateway->closeAll(1011);
    // The schedule's first attempt has failed and it waits for its second: one connection so
    // far, whatever the watchdog saw meanwhile.
    ASSERT_TRUE(waitUntil([&] { return channel->reconnectAttempts() >= 2; }, 10000));
    EXPECT_EQ(gateway->connectionCount() - before, 1);

    // Once the gateway takes connections again the schedule gets through on its own.
    gateway->setRefuseConnections(false);
    ASSERT_TRUE(waitUntil([&] { return channel->isConnected(); }, 10000));
}

TEST_F(GatewayChannelTest, NonRecoverableAuthFailurePausesReconnection)
{
    startGateway();
    GatewayChannelTimings timings = fastTimings();
    timings.watchdogIntervalSeconds = 0.02;
    auto channel = makeChannel(std::nullopt, std::nullopt, timings);
    ASSERT_FALSE(failureOf(channel->connect()));
    gateway->rejectNextConnects(1000,
        DevGatewayRejection { QStringLiteral("PAIRING_REQUIRED"), QStringLiteral("pair first"), false, std::nullopt });
    gateway->closeAll(1011);
    ASSERT_TRUE(waitUntil([&] { return channel->isReconnectPausedForAuthFailure(); }));
    const int attempts = gateway->connectionCount();
    // The watchdog skips its passes while paused: two of them, so that a connection one of
    // them opened would have reached the gateway by now.
    runPastArmedTimers({ channel.get() });
    runPastArmedTimers({ channel.get() });
    EXPECT_EQ(gateway->connectionCount(), attempts);

    // The owner's next request connects and lifts the pause.
    gateway->rejectNextConnects(0, {});
    EXPECT_FALSE(failureOf(channel->request(QStringLiteral("health"))));
    EXPECT_FALSE(channel->isReconnectPausedForAuthFailure());
}

TEST_F(GatewayChannelTest, SharedTokenMismatchGrantsOneDeviceTokenRetry)
{
    startGateway(tokenOptions());
    {
        auto first = makeChannel(QStringLiteral("secret"));
        ASSERT_FALSE(failureOf(first->connect()));
        ASSERT_FALSE(failureOf(first->shutdown()));
    }
    auto channel = makeChannel(QStringLiteral("rotated"));
    const auto error = failureOf(channel->connect());
    GatewayConnectAuthError storage(QString(), std::nullopt, false, std::nullopt);
    ASSERT_TRUE(as(error, storage));
    EXPECT_EQ(storage.detail(), GatewayConnectAuthDetailCode::authTokenMismatch);
    EXPECT_TRUE(channel->isDeviceTokenRetryPending());
    EXPECT_TRUE(channel->isDeviceTokenRetryBudgetUsed());
    EXPECT_EQ(channel->backoffMs(), 2);
    // The pending retry keeps a mismatch from pausing reconnection.
    EXPECT_FALSE(channel->connectAuth().shouldPauseReconnectAfterAuthFailure(error));

    ASSERT_FALSE(failureOf(channel->connect()));
    EXPECT_EQ(channel->authSource(), GatewayAuthSource::deviceToken);
    const AnyCodable &params = gateway->connectRequests().last();
    EXPECT_TRUE(params.find(QStringLiteral("auth"))->find(QStringLiteral("deviceToken")));
    EXPECT_FALSE(channel->isDeviceTokenRetryBudgetUsed());
}

TEST_F(GatewayChannelTest, UntrustedHostsNeverArmTheRetryAndRefusedDeviceTokensAreCleared)
{
    startGateway(tokenOptions());
    {
        auto first = makeChannel(QStringLiteral("secret"));
        ASSERT_FALSE(failureOf(first->connect()));
        ASSERT_FALSE(failureOf(first->shutdown()));
    }
    // "localhost" is trusted, so arm the retry there, then let the gateway forget its tokens.
    QUrl localhost = gateway->url();
    localhost.setHost(QStringLiteral("localhost"));
    auto channel = makeChannel(QStringLiteral("rotated"), std::nullopt, fastTimings(), localhost);
    EXPECT_TRUE(failureOf(channel->connect()));
    ASSERT_TRUE(channel->isDeviceTokenRetryPending());
    gateway->revokeDeviceTokens();
    const auto error = failureOf(channel->connect());
    GatewayConnectAuthError storage(QString(), std::nullopt, false, std::nullopt);
    ASSERT_TRUE(as(error, storage));
    EXPECT_EQ(storage.detail(), GatewayConnectAuthDetailCode::authDeviceTokenMismatch);
    const auto identity = DeviceIdentityStore::loadOrCreate();
    EXPECT_FALSE(DeviceAuthStore::loadToken(identity.deviceId, QStringLiteral("operator")));
    // Spent: the same mismatch now pauses automatic reconnection.
    const auto mismatch = std::make_exception_ptr(
        GatewayConnectAuthError(QStringLiteral("x"), QStringLiteral("AUTH_TOKEN_MISMATCH"), true, std::nullopt));
    EXPECT_TRUE(channel->connectAuth().shouldPauseReconnectAfterAuthFailure(mismatch));
}

TEST_F(GatewayChannelTest, CredentialChoiceTable)
{
    startGateway();
    const auto identity = DeviceIdentityStore::loadOrCreate();
    DeviceAuthStore::storeToken(identity.deviceId, QStringLiteral("operator"), QStringLiteral("stored"), {});
    struct Case
    {
        std::optional<QString> token, bootstrap, password;
        bool includeIdentity;
        GatewayAuthSource source;
        std::optional<QString> sentToken, sentBootstrap, signatureToken;
    };
    const auto s = [](const char *t) { return std::optional<QString>(QString::fromLatin1(t)); };
    const QList<Case> cases {
        { s("  "), {}, s("pw"), true, GatewayAuthSource::password, {}, {}, {} },
        { s("t"), {}, s("pw"), true, GatewayAuthSource::sharedToken, s("t"), {}, s("t") },
        { {}, s("b"), s("pw"), true, GatewayAuthSource::bootstrapToken, {}, s("b"), s("b") },
        { {}, {}, s("pw"), true, GatewayAuthSource::password, {}, {}, {} },
        { {}, s("b"), {}, true, GatewayAuthSource::deviceToken, s("stored"), {}, s("stored") },
        { {}, s("b"), {}, false, GatewayAuthSource::bootstrapToken, {}, s("b"), s("b") },
        { {}, {}, {}, false, GatewayAuthSource::none, {}, {}, {} },
    };
    for (const Case &c : cases) {
        GatewayChannelActor channel(gateway->url(), c.token, c.bootstrap, c.password);
        const auto choice = channel.connectAuth().selectConnectAuth(QStringLiteral("operator"), c.includeIdentity,
            c.includeIdentity ? std::optional(identity.deviceId) : std::nullopt);
        EXPECT_EQ(choice.authSource, c.source);
        EXPECT_EQ(choice.authToken, c.sentToken);
        EXPECT_EQ(choice.authBootstrapToken, c.sentBootstrap);
        EXPECT_EQ(choice.signatureToken, c.signatureToken);
        EXPECT_EQ(choice.storedToken.has_value(), c.includeIdentity);
    }
}

TEST_F(GatewayChannelTest, ShutdownFailsWaitersAndStopsEverything)
{
    startGateway();
    auto channel = makeChannel();
    ASSERT_FALSE(failureOf(channel->connect()));
    gateway->setReplyDelay(QStringLiteral("health"), -1);
    std::exception_ptr error;
    bool done = false;
    auto waiting = [&]() -> QCoro::Task<void> {
        try {
            co_await channel->request(QStringLiteral("health"));
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    };
    auto running = waiting();
    ASSERT_TRUE(waitUntil([&] { return gateway->receivedMethods().contains(QStringLiteral("health")); }));
    ASSERT_FALSE(failureOf(channel->shutdown()));
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(describe(error), QStringLiteral("gateway channel shutdown"));
    EXPECT_FALSE(channel->isConnected());
    ASSERT_FALSE(failureOf(channel->shutdown()));
    const int connections = gateway->connectionCount();
    runPastArmedTimers({ channel.get() });
    EXPECT_EQ(gateway->connectionCount(), connections);
    // Shutdown itself tells nobody; the cancelled socket's receive failure runs its usual path.
    for (const QString &reason : std::as_const(disconnects))
        EXPECT_TRUE(reason.startsWith(QStringLiteral("receive failed: "))) << reason.toStdString();
}

TEST_F(GatewayChannelTest, ARequestWaitingOnAConnectFailsWhenAShutdownFollowsThatConnect)
{
    // The connect completes, its owner shuts the channel down at once, and only then does the
    // request waiting on that connect resume: it must fail, not wait on a channel shut down.
    startGateway();
    auto channel = makeChannel();
    auto connectThenShutDown = [&]() -> QCoro::Task<void> {
        co_await channel->connect();
        co_await channel->shutdown();
    };
    auto owner = connectThenShutDown();
    std::exception_ptr error;
    bool done = false;
    auto waiting = [&]() -> QCoro::Task<void> {
        try {
            co_await channel->request(QStringLiteral("health"), std::nullopt, 60000);
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    };
    auto running = waiting();
    ASSERT_TRUE(waitUntil([&] { return done; })) << "the request waits for its own time limit";
    EXPECT_EQ(describe(error), QStringLiteral("gateway channel shutdown"));
    EXPECT_FALSE(gateway->receivedMethods().contains(QStringLiteral("health")));
    EXPECT_FALSE(channel->isConnected());
}

TEST_F(GatewayChannelTest, DebugLogIsPrivateAndNeverFollowsLinks)
{
    startGateway();
    GatewayDebugLog::setEnabled(true);
    auto channel = makeChannel();
    ASSERT_FALSE(failureOf(channel->connect()));
    const QString path = GatewayDebugLog::filePath();
    EXPECT_TRUE(path.startsWith(env.path(QStringLiteral("logs"))));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    file.close();
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[0].contains(" [channel-debug] connect response: ok=true error=nil role=operator"));
    EXPECT_TRUE(lines[1].contains("[channel-debug] handleConnectResponse completed ok for role=operator"));
    struct stat st
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A link planted at the log's path is not followed.
    QFile::remove(path);
    const QString target = env.path(QStringLiteral("victim"));
    QFile victim(target);
    ASSERT_TRUE(victim.open(QIODevice::WriteOnly));
    victim.close();
    ASSERT_TRUE(QFile::link(target, path));
    GatewayChannelActor::appendDebugLog(QStringLiteral("line\n"));
    EXPECT_EQ(QFileInfo(target).size(), 0);
    GatewayDebugLog::setEnabled(false);
}

// The app sets its version from the project's (main.cpp); the gateway sees it in the connect
// request, and "dev" only when none is set.
TEST_F(GatewayChannelTest, ConnectRequestCarriesTheApplicationVersion)
{
    const QString saved = QCoreApplication::applicationVersion();
    const struct
    {
        QString set;
        QString sent;
    } cases[] = {
        { QStringLiteral(VANTREL_PROJECT_VERSION), QStringLiteral(VANTREL_PROJECT_VERSION) },
        { QString(), QStringLiteral("dev") },
    };
    startGateway();
    for (const auto &c : cases) {
        QCoreApplication::setApplicationVersion(c.set);
        auto channel = makeChannel();
        const auto error = failureOf(channel->connect());
        QCoreApplication::setApplicationVersion(saved);
        ASSERT_FALSE(error) << describe(error).toStdString();
        const AnyCodable &params = gateway->connectRequests().last();
        EXPECT_EQ(params.find(QStringLiteral("client"))->find(QStringLiteral("version"))->asString(), c.sent);
        ASSERT_FALSE(failureOf(channel->shutdown()));
    }
    EXPECT_NE(QStringLiteral(VANTREL_PROJECT_VERSION), QStringLiteral("dev"));
}
