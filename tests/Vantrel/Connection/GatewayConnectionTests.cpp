// The gateway connection against the development gateway over loopback.
#include "DevGateway.h"
#include "Vantrel/Config/ConfigStoreError.h"
#include "Vantrel/Connection/GatewayConnection.h"
#include "Vantrel/Connection/UrlLoadingError.h"
#include "VantrelProtocol/Json.h"

#include "../Support/LoopbackGatewayConnection.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QTcpServer>
#include <QTimer>

namespace GatewayConnectionTests {

using namespace vantrel;
using namespace std::chrono_literals;
using protocol::AnyCodable;
using vantrel::devgateway::DevGateway;
using vantrel::test::failureOf;
using vantrel::test::refusedUrl;
using vantrel::test::runTask;
using vantrel::test::runVoidTask;
using vantrel::test::waitUntil;

namespace {

const QString token = QStringLiteral("test-token");

template<typename E> bool isA(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const E &) {
        return true;
    } catch (...) {
        return false;
    }
}

class GatewayConnectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gateway.reset(DevGateway::start(0, token, QString()));
        ASSERT_TRUE(gateway);
        endpoint = GatewayEndpointConfig { gateway->url(), token, std::nullopt };
    }

    GatewayConnection::Environment environment()
    {
        GatewayConnection::Environment env = test::loopbackConnectionEnvironment();
        env.connectionMode = [this] {
            ++modeReads;
            return mode;
        };
        env.isPaused = [this] { return paused; };
        env.requestLocalGateway = [this] { ++localGatewayRequests; };
        env.stopRemoteTunnels = [this]() -> QCoro::Task<void> {
            ++tunnelStops;
            co_return;
        };
        env.ensureRemoteControlTunnel = [this]() -> QCoro::Task<quint16> {
            ++tunnelEnsures;
            co_return quint16(1);
        };
        env.fallbackToTailnet = [this](QUrl from) -> QCoro::Task<std::optional<GatewayEndpointConfig>> {
            fallbackAskedFrom = from;
            auto current = fallback;
            co_return current;
        };
        env.account = [this] { return account; };
        if (backoff)
            env.backoff = *backoff;
        return env;
    }

    std::unique_ptr<GatewayConnection> makeConnection()
    {
        return std::make_unique<GatewayConnection>(
            [this]() -> QCoro::Task<GatewayEndpointConfig> {
                ++providerCalls;
                if (providerError)
                    throw GatewayTransportError(QStringLiteral("GatewayEndpoint"), 1, *providerError);
                if (!providerQueue.empty()) {
                    auto next = providerQueue.front();
                    providerQueue.erase(providerQueue.begin());
                    co_return next;
                }
                GatewayEndpointConfig current = endpoint; // a copy (docs/coroutines.md, rule 1)
                co_return current;
            },
            std::nullopt, environment());
    }

    AnyCodable lastParams(const QString &method) { return gateway->state().lastParams[method]; }

    test::IsolatedEnvironment isolated;
    std::unique_ptr<DevGateway> gateway;
    GatewayEndpointConfig endpoint;
    std::vector<GatewayEndpointConfig> providerQueue;
    std::optional<QString> providerError;
    ConnectionMode mode = ConnectionMode::local;
    bool paused = false;
    std::optional<std::vector<std::chrono::milliseconds>> backoff;
    int modeReads = 0;
    int providerCalls = 0;
    int localGatewayRequests = 0;
    int tunnelStops = 0;
    int tunnelEnsures = 0;
    std::optional<QUrl> fallbackAskedFrom;
    std::optional<GatewayEndpointConfig> fallback;
    ChatSenderAccount account;
};

} // namespace

TEST_F(GatewayConnectionTest, SameEndpointKeepsTheChannelAndAChangedTokenReplacesIt)
{
    auto connection = makeConnection();
    runTask(connection->request(QStringLiteral("health")));
    runTask(connection->request(QStringLiteral("health")));
    EXPECT_EQ(gateway->handshakeCount(), 1);
    ASSERT_TRUE(waitUntil([&] { return connection->cachedMainSessionKey().has_value(); }));

    // A password that goes from absent to present is a new endpoint: a new channel, no old hello.
    providerQueue = { GatewayEndpointConfig { gateway->url(), token, QStringLiteral("pw") } };
    runTask(connection->request(QStringLiteral("health")));
    EXPECT_EQ(gateway->handshakeCount(), 2);
}

TEST_F(GatewayConnectionTest, ProviderFailurePassesThroughWithoutReadingTheMode)
{
    auto connection = makeConnection();
    providerError = QStringLiteral("Gateway not configured");
    const auto error = failureOf(connection->request(QStringLiteral("health")));
    ASSERT_TRUE(error);
    EXPECT_EQ(GatewayErrors::describe(error), QStringLiteral("Gateway not configured"));
    EXPECT_EQ(modeReads, 0);
    EXPECT_EQ(gateway->connectionCount(), 0);
}

TEST_F(GatewayConnectionTest, GatewayErrorIsThrownAtOnceInLocalMode)
{
    auto connection = makeConnection();
    const auto error = failureOf(connection->request(QStringLiteral("no.such.method")));
    EXPECT_TRUE(isA<GatewayResponseError>(error));
    EXPECT_EQ(localGatewayRequests, 0);
    EXPECT_EQ(modeReads, 0);
}

TEST_F(GatewayConnectionTest, LocalRepairRequestsTheGatewayAndRetriesAgainstTheCurrentEndpoint)
{
    auto connection = makeConnection();
    // The first resolution points at a dead port; the store then resolves the live gateway.
    providerQueue = { GatewayEndpointConfig { refusedUrl(), token, std::nullopt } };
    const auto payload = runTask(connection->request(QStringLiteral("health")));
    ASSERT_TRUE(payload);
    EXPECT_EQ(localGatewayRequests, 1);
    EXPECT_EQ(providerCalls, 2);
    EXPECT_FALSE(fallbackAskedFrom.has_value());
}

TEST_F(GatewayConnectionTest, LocalRepairFallsBackToTheTailnetOnlyForNetworkErrors)
{
    auto connection = makeConnection();
    const QUrl dead = refusedUrl();
    endpoint = GatewayEndpointConfig { dead, token, std::nullopt };

    // No fallback: the third retry's network error.
    auto error = failureOf(connection->request(QStringLiteral("health")));
    EXPECT_EQ(UrlLoadingError::classify(error), UrlLoadingErrorCode::cannotConnectToHost);
    EXPECT_EQ(fallbackAskedFrom, dead);
    EXPECT_EQ(providerCalls, 4);

    // A fallback: three more attempts against it, without asking the provider.
    fallback = GatewayEndpointConfig { gateway->url(), token, std::nullopt };
    providerCalls = 0;
    EXPECT_TRUE(runTask(connection->request(QStringLiteral("health"))).has_value());
    EXPECT_EQ(providerCalls, 4);
}

TEST_F(GatewayConnectionTest, PausedAppNeverStartsTheLocalGatewayFromARepair)
{
    auto connection = makeConnection();
    paused = true;
    endpoint = GatewayEndpointConfig { refusedUrl(), token, std::nullopt };
    const auto error = failureOf(connection->request(QStringLiteral("health")));
    EXPECT_EQ(UrlLoadingError::classify(error), UrlLoadingErrorCode::cannotConnectToHost);
    EXPECT_EQ(localGatewayRequests, 0);
    EXPECT_EQ(providerCalls, 1);
}

TEST_F(GatewayConnectionTest, RemoteModeChecksTheTunnelOnlyForNetworkErrors)
{
    auto connection = makeConnection();
    mode = ConnectionMode::remote;
    providerQueue = { GatewayEndpointConfig { refusedUrl(), token, std::nullopt } };
    EXPECT_TRUE(runTask(connection->request(QStringLiteral("health"))).has_value());
    // The tunnel's owner is asked for a usable tunnel; a refusal alone stops nothing.
    EXPECT_EQ(tunnelStops, 0);
    EXPECT_EQ(tunnelEnsures, 1);
    EXPECT_EQ(providerCalls, 2);

    // The channel's own time limit is no network error: thrown at once.
    gateway->setReplyDelay(QStringLiteral("health"), -1);
    const auto error
        = failureOf(connection->request(QStringLiteral("health"), std::nullopt, std::optional<double>(50.0)));
    ASSERT_TRUE(error);
    EXPECT_FALSE(UrlLoadingError::isUrlLoadingError(error)) << GatewayErrors::describe(error).toStdString();
    EXPECT_EQ(tunnelEnsures, 1);

    // Unconfigured: any error at once.
    mode = ConnectionMode::unconfigured;
    endpoint = GatewayEndpointConfig { refusedUrl(), token, std::nullopt };
    providerCalls = 0;
    EXPECT_TRUE(failureOf(connection->request(QStringLiteral("health"))));
    EXPECT_EQ(providerCalls, 1);
}

TEST_F(GatewayConnectionTest, CancellingDuringABackoffWaitEndsTheRequest)
{
    auto connection = makeConnection();
    endpoint = GatewayEndpointConfig { refusedUrl(), token, std::nullopt };
    CancellationToken cancel;
    cancel.cancel();
    const auto error = failureOf(connection->request(QStringLiteral("health"), std::nullopt, std::nullopt, cancel));
    EXPECT_TRUE(isA<CancelledError>(error));
    EXPECT_EQ(providerCalls, 1);
}

TEST_F(GatewayConnectionTest, ARequestWhoseConnectionGoesMeanwhileEndsWithoutTouchingIt)
{
    // Refused everywhere: the local repair retries after back-off waits, and the connection is
    // destroyed while the request is between attempts.
    endpoint = GatewayEndpointConfig { refusedUrl(), token, std::nullopt };
    backoff = { { std::chrono::milliseconds(0), std::chrono::milliseconds(200), std::chrono::milliseconds(200) } };
    auto connection = makeConnection();
    QCoro::Task<QByteArray> request = connection->request(QStringLiteral("health"));
    ASSERT_TRUE(waitUntil([&] { return providerCalls >= 2; }));
    connection.reset();
    const int callsWhenGone = providerCalls;
    // Ends with an error once its wait is over, and makes no further attempt.
    EXPECT_TRUE(failureOf(std::move(request)));
    EXPECT_EQ(providerCalls, callsWhenGone);
}

TEST_F(GatewayConnectionTest, ARequestFailedByShutdownRepairsNothing)
{
    auto connection = makeConnection();
    QCoro::Task<QByteArray> request = connection->request(QStringLiteral("health"));
    ASSERT_TRUE(runVoidTask(connection->shutdown()));
    EXPECT_TRUE(failureOf(std::move(request)));
    EXPECT_EQ(localGatewayRequests, 0);
    EXPECT_EQ(providerCalls, 1);
}

TEST_F(GatewayConnectionTest, ARequestOnTheChannelWhenTheConnectionGoesFailsAtOnce)
{
    // A server that accepts and never answers: the request waits in the channel's handshake,
    // holding the channel.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    endpoint = GatewayEndpointConfig { QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(silent.serverPort())), token,
        std::nullopt };
    auto connection = makeConnection();
    QCoro::Task<QByteArray> request = connection->request(QStringLiteral("health"));
    ASSERT_TRUE(waitUntil([&] { return silent.hasPendingConnections(); }));
    connection.reset();
    // Failed by the channel's shutdown, not left to the handshake's time limit.
    const std::exception_ptr error = failureOf(std::move(request));
    ASSERT_TRUE(error);
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        const QString message = QString::fromUtf8(e.what());
        EXPECT_TRUE(message.contains(QLatin1String("shutdown")) || message.contains(QLatin1String("cancelled")))
            << e.what();
    }
    EXPECT_EQ(localGatewayRequests, 0);
}

TEST_F(GatewayConnectionTest, ConfigRequesterTellsUnreachableFromRefused)
{
    auto connection = makeConnection();
    ConfigGatewayRequester &requester = *connection;
    const auto config = runTask(requester.requestValue(QStringLiteral("config.get"), std::nullopt, 3000));
    ASSERT_TRUE(config);
    EXPECT_TRUE(config->isObject());
    try {
        runTask(requester.requestValue(QStringLiteral("config.set"), AnyCodable::Object {}, 3000));
        FAIL() << "expected a refusal";
    } catch (const ConfigStoreError &e) {
        EXPECT_EQ(e.kind(), ConfigStoreError::Kind::refused) << e.what();
        EXPECT_EQ(e.code(), QStringLiteral("INVALID_REQUEST"));
    }
    mode = ConnectionMode::unconfigured;
    endpoint = GatewayEndpointConfig { refusedUrl(), token, std::nullopt };
    try {
        runTask(requester.requestValue(QStringLiteral("config.get"), std::nullopt, 3000));
        FAIL() << "expected unreachable";
    } catch (const ConfigStoreError &e) {
        EXPECT_EQ(e.kind(), ConfigStoreError::Kind::unreachable);
    }
}

// ---- pushes ----

TEST_F(GatewayConnectionTest, SubscribersGetTheCachedHelloFirstThenLaterPushes)
{
    auto connection = makeConnection();
    auto early = connection->subscribe(10);
    runTask(connection->request(QStringLiteral("health")));
    ASSERT_TRUE(waitUntil([&] { return early.bufferedCount() >= 1; }));
    EXPECT_TRUE(early.tryNext()->snapshot());

    auto late = connection->subscribe(10);
    EXPECT_EQ(late.bufferedCount(), 1u);
    EXPECT_TRUE(late.tryNext()->snapshot());

    devgateway::pushHeartbeat(gateway->state(), AnyCodable::Object { { QStringLiteral("ts"), qint64(1) } });
    const auto next = runTask(late.next());
    ASSERT_TRUE(next && *next);
    ASSERT_TRUE((*next)->event());
    EXPECT_EQ((*next)->event()->event, QStringLiteral("heartbeat"));

    runVoidTask(connection->shutdown());
    EXPECT_FALSE(connection->cachedMainSessionKey());
    EXPECT_FALSE(connection->canvasHostUrl());
    EXPECT_FALSE(connection->snapshotPaths().configPath);
    auto between = connection->subscribe(10);
    EXPECT_EQ(between.bufferedCount(), 0u);
}

TEST_F(GatewayConnectionTest, SlowReaderKeepsTheNewestAndDroppedReadersUnsubscribe)
{
    auto connection = makeConnection();
    runTask(connection->request(QStringLiteral("health")));
    auto slow = connection->subscribe(1);
    {
        auto gone = connection->subscribe(5);
        EXPECT_EQ(connection->subscriberCount(), 2u);
    }
    ASSERT_TRUE(waitUntil([&] { return connection->subscriberCount() == 1; }));
    for (int i = 0; i < 5; ++i)
        gateway->broadcastEvent(
            QStringLiteral("heartbeat"), AnyCodable(AnyCodable::Object { { QStringLiteral("n"), qint64(i) } }));
    // The hello and four heartbeats are pushed out by the newest.
    ASSERT_TRUE(waitUntil([&] { return slow.droppedCount() == 5; }));
    const auto last = slow.tryNext();
    ASSERT_TRUE(last && last->event());
    EXPECT_EQ(last->event()->payload->find(QStringLiteral("n"))->asInteger(), 4);
}

TEST_F(GatewayConnectionTest, ShutdownKeepsSubscriptionsAndDestructionEndsThem)
{
    auto connection = makeConnection();
    runTask(connection->request(QStringLiteral("health")));
    auto stream = connection->subscribe(10);
    runVoidTask(connection->shutdown());
    EXPECT_FALSE(stream.isFinished());
    while (stream.tryNext()) { }
    connection.reset();
    // A reader waiting without a token is released rather than left waiting forever.
    const auto next = runTask(stream.next(), 2000);
    ASSERT_TRUE(next.has_value());
    EXPECT_FALSE(next->has_value());
    EXPECT_TRUE(stream.isFinished());
}

TEST_F(GatewayConnectionTest, HistoryNoticeForHelloGapAndTerminalChatOnly)
{
    auto connection = makeConnection();
    int notices = 0;
    QObject::connect(connection.get(), &GatewayConnection::historyDidChange, [&] { ++notices; });
    QString mainKey;
    QObject::connect(
        connection.get(), &GatewayConnection::mainSessionKeyChanged, [&](const QString &k) { mainKey = k; });
    runTask(connection->request(QStringLiteral("health")));
    ASSERT_TRUE(waitUntil([&] { return notices == 1; }));
    EXPECT_EQ(mainKey, QStringLiteral("agent:main:main"));
    auto stream = connection->subscribe(50);
    const auto chat = [&](const char *state) {
        gateway->broadcastEvent(QStringLiteral("chat"),
            AnyCodable(AnyCodable::Object { { QStringLiteral("state"), QString::fromLatin1(state) } }));
    };
    chat("delta");
    gateway->broadcastEvent(QStringLiteral("agent"), AnyCodable(AnyCodable::Object {}));
    chat("final");
    ASSERT_TRUE(waitUntil([&] { return stream.bufferedCount() == 4; })); // hello + 3 events
    QCoreApplication::processEvents();
    EXPECT_EQ(notices, 2);
}

// ---- answers from the hello ----

TEST_F(GatewayConnectionTest, CanonicalSessionKeys)
{
    gateway->state().sessionDefaults = { { QStringLiteral("mainSessionKey"), QStringLiteral("agent:ops:work") },
        { QStringLiteral("mainKey"), QStringLiteral("work") },
        { QStringLiteral("defaultAgentId"), QStringLiteral("ops") } };
    auto connection = makeConnection();
    EXPECT_EQ(connection->canonicalizeSessionKey(QStringLiteral(" main ")), QStringLiteral("main")); // no hello yet
    runTask(connection->request(QStringLiteral("health")));
    ASSERT_TRUE(waitUntil([&] { return connection->cachedMainSessionKey().has_value(); }));
    const std::pair<const char *, const char *> cases[] = {
        { "main", "agent:ops:work" },
        { "work", "agent:ops:work" },
        { "  agent:ops:work ", "agent:ops:work" },
        { "agent:ops:main", "agent:ops:work" },
        { "agent:other:main", "agent:other:main" },
        { "agent:other:work", "agent:other:work" },
        { "", "" },
        { "side", "side" },
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(connection->canonicalizeSessionKey(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;
    EXPECT_EQ(connection->snapshotPaths().configPath, QStringLiteral("(memory)"));
    EXPECT_TRUE(connection->canvasHostUrl().has_value());
}

// ---- typed requests ----

TEST_F(GatewayConnectionTest, AgentTurnsTrimCanonicaliseAndFillDefaults)
{
    auto connection = makeConnection();
    GatewayAgentInvocation invocation;
    invocation.message = QStringLiteral(" \n ");
    invocation.sessionKey = QStringLiteral("main");
    auto result = runTask(connection->sendAgent(invocation));
    EXPECT_FALSE(result->ok);
    EXPECT_EQ(result->error, QStringLiteral("message empty"));
    EXPECT_EQ(gateway->connectionCount(), 0);

    runTask(connection->request(QStringLiteral("health")));
    invocation.message = QStringLiteral(" hello\n");
    invocation.idempotencyKey = QStringLiteral("k1");
    invocation.channel = GatewayAgentChannels::fromRaw(QStringLiteral(" WhatsApp\n"));
    result = runTask(connection->sendAgent(invocation));
    EXPECT_TRUE(result->ok);
    const AnyCodable params = lastParams(QStringLiteral("agent"));
    EXPECT_EQ(params.find(QStringLiteral("message"))->asString(), QStringLiteral("hello"));
    EXPECT_EQ(params.find(QStringLiteral("sessionKey"))->asString(), QStringLiteral("agent:main:main"));
    EXPECT_EQ(params.find(QStringLiteral("thinking"))->asString(), QStringLiteral("default"));
    EXPECT_EQ(params.find(QStringLiteral("to"))->asString(), QString());
    EXPECT_EQ(params.find(QStringLiteral("channel"))->asString(), QStringLiteral("whatsapp"));
    EXPECT_EQ(params.find(QStringLiteral("timeout")), nullptr);

    invocation.timeoutSeconds = 30;
    runTask(connection->sendAgent(invocation));
    EXPECT_EQ(lastParams(QStringLiteral("agent")).find(QStringLiteral("timeout"))->asInteger(), 30);
    EXPECT_EQ(GatewayAgentChannels::fromRaw(std::nullopt), GatewayAgentChannel::last);
    EXPECT_EQ(GatewayAgentChannels::fromRaw(QStringLiteral("pigeon")), GatewayAgentChannel::last);
}

TEST_F(GatewayConnectionTest, HealthAndMainSessionKey)
{
    auto connection = makeConnection();
    EXPECT_EQ(runTask(connection->healthOK(3000)), std::optional<bool>(true));

    struct Case
    {
        const char *payload;
        const char *expected;
    };
    const Case cases[] = {
        { R"({"config":{"session":{"scope":" global ","mainKey":"x"}}})", "global" },
        { R"({"config":{"session":{"scope":"Global","mainKey":"work"}}})", "agent:main:work" },
        { R"({"config":{"session":{"mainKey":" global"}}})", "global" },
        { R"({"config":{}})", "agent:main:main" },
        { R"({})", "agent:main:main" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(GatewayConnection::mainSessionKey(QByteArray(c.payload)), QString::fromLatin1(c.expected))
            << c.payload;
    EXPECT_THROW(GatewayConnection::mainSessionKey(QByteArray("nope")), GatewayDecodingError);

    // From the hello when it names one; no "config.get".
    EXPECT_EQ(runTask(connection->mainSessionKey(3000)), std::optional<QString>(QStringLiteral("agent:main:main")));
    EXPECT_FALSE(gateway->receivedMethods().contains(QStringLiteral("config.get")));
}

TEST_F(GatewayConnectionTest, ChatSendStreamsTheRunAndHistoryFollows)
{
    auto connection = makeConnection();
    account.email = QStringLiteral("jane.doe42@example.com");
    runTask(connection->request(QStringLiteral("health"))); // the hello names the main session
    auto stream = connection->subscribe(100);
    chat::VantrelChatAttachmentPayload attachment { QStringLiteral("file"), QStringLiteral("text/plain"),
        QStringLiteral("a.txt"), QStringLiteral("aGk=") };
    const auto sent = runTask(connection->chatSend(QStringLiteral("main"), QStringLiteral(" hi "),
        QStringLiteral("low"), QStringLiteral("idem-1"), { attachment, attachment }, 5000));
    ASSERT_TRUE(sent);
    EXPECT_FALSE(sent->runId.isEmpty());
    const AnyCodable params = lastParams(QStringLiteral("chat.send"));
    EXPECT_EQ(params.find(QStringLiteral("message"))->asString(), QStringLiteral(" hi "));
    EXPECT_EQ(params.find(QStringLiteral("senderName"))->asString(), QStringLiteral("Jane"));
    EXPECT_EQ(params.find(QStringLiteral("senderEmail"))->asString(), QStringLiteral("jane.doe42@example.com"));
    EXPECT_EQ(params.find(QStringLiteral("attachments"))->asArray().size(), 2u);
    EXPECT_EQ(params.find(QStringLiteral("attachments"))->asArray()[0].asObject().size(), 4u);

    QStringList seen;
    while (seen.size() < 3) {
        const auto push = runTask(stream.next());
        ASSERT_TRUE(push && *push);
        if (const auto *event = (*push)->event(); event && event->payload
            && event->payload->find(QStringLiteral("runId"))
            && event->payload->find(QStringLiteral("runId"))->asString() == sent->runId)
            seen.append(event->event);
    }
    EXPECT_EQ(seen, (QStringList { QStringLiteral("agent"), QStringLiteral("chat"), QStringLiteral("chat") }));

    const auto history = runTask(connection->chatHistory(QStringLiteral("main"), std::nullopt, std::nullopt));
    EXPECT_EQ(history->sessionKey, QStringLiteral("agent:main:main"));
    EXPECT_EQ(history->messages->size(), 2);
    EXPECT_EQ(lastParams(QStringLiteral("chat.history")).find(QStringLiteral("limit")), nullptr);

    const auto previews = runTask(connection->sessionsPreview(
        { QStringLiteral("main"), QStringLiteral("main") }, std::nullopt, std::nullopt, std::nullopt));
    EXPECT_EQ(previews->previews.size(), 2);
    EXPECT_EQ(lastParams(QStringLiteral("sessions.preview")).asObject().size(), 1u);
    const auto none = runTask(connection->sessionsPreview({ QStringLiteral("  ") }, 5, 5, std::nullopt));
    EXPECT_EQ(none->ts, 0);
    EXPECT_TRUE(none->previews.isEmpty());
}

TEST(GatewayConnectionSender, NamesFromTheAccount)
{
    const auto name = [](std::optional<QString> email, std::optional<QString> first, std::optional<QString> display) {
        return GatewayConnection::senderName(ChatSenderAccount { email, first, display });
    };
    EXPECT_EQ(name(std::nullopt, std::nullopt, std::nullopt), QStringLiteral("there"));
    EXPECT_EQ(name(QStringLiteral("jane.doe42@x.y"), std::nullopt, std::nullopt), QStringLiteral("Jane"));
    EXPECT_EQ(name(QStringLiteral("12345@x.y"), std::nullopt, std::nullopt), QStringLiteral("there"));
    EXPECT_EQ(name(QStringLiteral("john_SMITH@x.y"), std::nullopt, std::nullopt), QStringLiteral("John"));
    EXPECT_EQ(name(QStringLiteral("a@x.y"), std::nullopt, QStringLiteral("Ada  Lovelace")), QStringLiteral("Ada"));
    EXPECT_EQ(name(QStringLiteral("a@x.y"), QStringLiteral("Grace"), QStringLiteral("Ada Lovelace")),
        QStringLiteral("Grace"));
}

TEST_F(GatewayConnectionTest, ScheduledTaskRequests)
{
    auto connection = makeConnection();
    runTask(connection->request(QStringLiteral("cron.add"),
        AnyCodable::Object { { QStringLiteral("name"), QStringLiteral("daily") },
            { QStringLiteral("schedule"),
                AnyCodable::Object { { QStringLiteral("kind"), QStringLiteral("every") },
                    { QStringLiteral("everyMs"), qint64(3600000) } } },
            { QStringLiteral("sessionTarget"), QStringLiteral("main") },
            { QStringLiteral("wakeMode"), QStringLiteral("now") },
            { QStringLiteral("payload"),
                AnyCodable::Object { { QStringLiteral("kind"), QStringLiteral("systemEvent") },
                    { QStringLiteral("text"), QStringLiteral("Stand up") } } } }));
    const auto status = runTask(connection->cronStatus());
    EXPECT_TRUE(status->enabled);
    EXPECT_EQ(status->jobs, 1);
    // The scheduler wakes for the job's next run.
    EXPECT_TRUE(status->nextWakeAtMs.has_value());

    runVoidTask(connection->cronRun(QStringLiteral("job-1"), false));
    EXPECT_EQ(lastParams(QStringLiteral("cron.run")).find(QStringLiteral("mode"))->asString(), QStringLiteral("due"));
    runVoidTask(connection->cronUpdate(QStringLiteral("job-1"), {}));
    EXPECT_TRUE(lastParams(QStringLiteral("cron.update")).find(QStringLiteral("patch"))->isObject());
    // The app's records come back, with the scheduler's state.
    const auto jobs = runTask(connection->cronList(true));
    ASSERT_TRUE(jobs && jobs->size() == 1);
    EXPECT_EQ(jobs->first().payload.text(), QStringLiteral("Stand up"));
    EXPECT_TRUE(jobs->first().state.nextRunAtMs.has_value());
    runVoidTask(connection->cronRemove(QStringLiteral("job-1")));
    EXPECT_TRUE(runTask(connection->cronList(true))->isEmpty());
}

TEST(GatewayConnectionCron, TolerantListDecoding)
{
    const QByteArray job = R"({"id":"a","name":"n","enabled":true,"createdAtMs":1,"updatedAtMs":1,
        "schedule":{"kind":"every","everyMs":1000},"sessionTarget":"main","wakeMode":"now",
        "payload":{"kind":"systemEvent","text":"t"},"state":{}})";
    const auto jobs = GatewayConnection::decodeCronListResponse("{\"jobs\":[" + job + ",3," + job + "]}");
    // Entries that do not read are skipped; what reads is kept in order.
    ASSERT_EQ(jobs.size(), 2);
    EXPECT_EQ(jobs[0].id, QStringLiteral("a"));
    const auto runs = GatewayConnection::decodeCronRunsResponse(
        R"({"entries":[{"ts":2,"jobId":"a","action":"finished"},null,{"ts":"x"}]})");
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs[0].id(), QStringLiteral("a-2"));
    EXPECT_TRUE(GatewayConnection::decodeCronListResponse("{}").isEmpty());
    EXPECT_TRUE(GatewayConnection::decodeCronListResponse(R"({"jobs":null})").isEmpty());
    EXPECT_THROW(GatewayConnection::decodeCronListResponse(R"({"jobs":{}})"), GatewayDecodingError);
    EXPECT_THROW(GatewayConnection::decodeCronListResponse("[]"), GatewayDecodingError);
    EXPECT_TRUE(GatewayConnection::decodeCronRunsResponse(R"({"entries":[1,2,3]})").isEmpty());
}

TEST_F(GatewayConnectionTest, VoiceWakeTalkSkillsAndPairing)
{
    auto connection = makeConnection();
    runVoidTask(connection->voiceWakeSetTriggers({}));
    EXPECT_TRUE(lastParams(QStringLiteral("voicewake.set")).find(QStringLiteral("triggers"))->asArray().empty());
    runVoidTask(connection->voiceWakeSetTriggers({ QStringLiteral("hey"), QStringLiteral("hey") }));
    EXPECT_EQ(runTask(connection->voiceWakeGetTriggers()).value(),
        (QStringList { QStringLiteral("hey"), QStringLiteral("hey") }));

    runVoidTask(connection->talkMode(true, std::nullopt));
    EXPECT_EQ(lastParams(QStringLiteral("talk.mode")).asObject().size(), 1u);
    runVoidTask(connection->talkMode(true, QStringLiteral("enabled")));
    EXPECT_EQ(lastParams(QStringLiteral("talk.mode")).asObject().size(), 2u);

    const auto installed
        = runTask(connection->skillsInstall(QStringLiteral("github"), QStringLiteral("brew-gh"), 300000));
    EXPECT_TRUE(installed->ok);
    EXPECT_EQ(lastParams(QStringLiteral("skills.install")).find(QStringLiteral("timeoutMs"))->asInteger(), 300000);
    const auto refused = runTask(connection->skillsInstall(QStringLiteral("github"), QString(), std::nullopt));
    EXPECT_FALSE(refused->ok);
    EXPECT_EQ(lastParams(QStringLiteral("skills.install")).find(QStringLiteral("timeoutMs")), nullptr);

    runVoidTask(connection->devicePairApprove(QStringLiteral("r1")));
    runVoidTask(connection->nodePairReject(QStringLiteral("r2")));
    EXPECT_EQ(gateway->state().pairingDecisions,
        (QStringList { QStringLiteral("device.pair.approve r1"), QStringLiteral("node.pair.reject r2") }));

    // Fire-and-forget calls swallow an unreachable gateway.
    endpoint = GatewayEndpointConfig { refusedUrl(), token, std::nullopt };
    mode = ConnectionMode::unconfigured;
    EXPECT_TRUE(runVoidTask(connection->voiceWakeSetTriggers({})));
    EXPECT_TRUE(runVoidTask(connection->talkMode(false, std::nullopt)));
}

} // namespace GatewayConnectionTests
