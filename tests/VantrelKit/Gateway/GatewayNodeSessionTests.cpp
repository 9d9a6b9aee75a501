// The node session against the development gateway in the node role, over loopback.

#include "DevGateway.h"
#include "VantrelKit/Gateway/GatewayNodeSession.h"
#include "VantrelProtocol/Json.h"

#include "FastNodeSessionTimings.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace vantrel;
using protocol::AnyCodable;
using vantrel::devgateway::DevGateway;
using vantrel::devgateway::DevGatewayOptions;
using vantrel::test::runPastArmedTimers;
using vantrel::test::runTask;
using vantrel::test::runVoidTask;
using vantrel::test::waitUntil;

namespace {

GatewayConnectOptions nodeOptions()
{
    GatewayConnectOptions options;
    options.role = QStringLiteral("node");
    options.scopes = {};
    options.caps = { QStringLiteral("canvas"), QStringLiteral("camera") };
    options.commands = { QStringLiteral("canvas.present"), QStringLiteral("system.run") };
    options.permissions = { { QStringLiteral("camera"), true }, { QStringLiteral("screen"), false } };
    options.clientId = QStringLiteral("vantrel-macos");
    options.clientMode = QStringLiteral("node");
    options.clientDisplayName = QStringLiteral("Test Node");
    options.includeDeviceIdentity = true;
    return options;
}

AnyCodable invokePayload(const QString &id, std::optional<qint64> timeoutMs = std::nullopt, bool withNodeId = true)
{
    AnyCodable::Object payload { { QStringLiteral("id"), id },
        { QStringLiteral("command"), QStringLiteral("canvas.present") },
        { QStringLiteral("paramsJSON"), QStringLiteral("{\"url\":\"about:blank\"}") },
        { QStringLiteral("idempotencyKey"), QStringLiteral("k-") + id } };
    if (withNodeId)
        payload[QStringLiteral("nodeId")] = QStringLiteral("node-1");
    if (timeoutMs)
        payload[QStringLiteral("timeoutMs")] = *timeoutMs;
    return AnyCodable(payload);
}

class GatewayNodeSessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DevGatewayOptions options;
        options.tickIntervalMs = 600000;
        gateway = std::make_unique<DevGateway>(options);
        ASSERT_TRUE(gateway->listen()) << gateway->errorString().toStdString();
        session = std::make_unique<GatewayNodeSession>(timings);
    }

    void TearDown() override
    {
        if (session)
            runVoidTask(session->disconnect());
        session.reset();
    }

    // The handler answers with the command and parameters it got, unless a test holds it.
    QCoro::Task<void> connect(
        GatewayConnectOptions options = nodeOptions(), std::optional<QString> token = std::nullopt)
    {
        auto onConnected = [this]() -> QCoro::Task<void> {
            ++connectedCalls;
            co_return;
        };
        auto onDisconnected = [this](QString reason) -> QCoro::Task<void> {
            disconnectReasons.append(reason);
            co_return;
        };
        auto onInvoke = [this](BridgeInvokeRequest request) -> QCoro::Task<BridgeInvokeResponse> {
            invoked.append(request);
            if (hold) {
                auto gate = hold;
                co_await gate->wait();
            }
            BridgeInvokeResponse response;
            response.id = request.id;
            response.ok = !failWith.has_value();
            if (failWith)
                response.error = failWith;
            else if (answerPayload)
                response.payloadJSON = QStringLiteral("{\"command\":\"%1\"}").arg(request.command);
            co_return response;
        };
        return session->connect(gateway->url(), token, std::nullopt, std::nullopt, std::move(options), std::nullopt,
            onConnected, onDisconnected, onInvoke);
    }

    QStringList resultIds() const
    {
        QStringList ids;
        for (const auto &result : gateway->nodeInvokeResults())
            ids.append(result.find(QStringLiteral("id"))->asString());
        return ids;
    }

    GatewayNodeSessionTimings timings = test::fastNodeSessionTimings();
    vantrel::test::IsolatedEnvironment env;
    std::unique_ptr<DevGateway> gateway;
    std::unique_ptr<GatewayNodeSession> session;
    int connectedCalls = 0;
    QStringList disconnectReasons;
    QList<BridgeInvokeRequest> invoked;
    std::shared_ptr<AsyncPromise<bool>> hold;
    std::optional<VantrelNodeError> failWith;
    bool answerPayload = true;
};

} // namespace

TEST(GatewayNodeSessionKeyTest, KeyIgnoresOrderAndBlanksButNotMeaning)
{
    const QString base = GatewayNodeSession::connectOptionsKey(nodeOptions());
    EXPECT_EQ(base,
        QStringLiteral("node||camera,canvas|canvas.present,system.run|vantrel-macos|node|Test Node|1|"
                       "camera=1,screen=0"));

    struct Case
    {
        const char *name;
        std::function<void(GatewayConnectOptions &)> change;
        bool sameKey;
    };
    const std::vector<Case> cases {
        { "reordered caps",
            [](auto &o) {
                o.caps = { QStringLiteral("camera"), QStringLiteral("canvas") };
            },
            true },
        { "blank commands",
            [](auto &o) {
                o.commands = { QStringLiteral(" system.run "), QString(), QStringLiteral("canvas.present") };
            },
            true },
        { "padded role", [](auto &o) { o.role = QStringLiteral(" node\n"); }, true },
        { "device identity", [](auto &o) { o.includeDeviceIdentity = false; }, false },
        { "permission value", [](auto &o) { o.permissions[QStringLiteral("screen")] = true; }, false },
        { "display name", [](auto &o) { o.clientDisplayName = QStringLiteral("Other"); }, false },
        { "duplicate cap",
            [](auto &o) {
                o.caps = { QStringLiteral("canvas"), QStringLiteral("camera"), QStringLiteral("camera") };
            },
            false },
    };
    for (const auto &c : cases) {
        auto options = nodeOptions();
        c.change(options);
        EXPECT_EQ(GatewayNodeSession::connectOptionsKey(options) == base, c.sameKey) << c.name;
    }

    auto blankKey = nodeOptions();
    blankKey.permissions = { { QStringLiteral("  "), true } };
    EXPECT_TRUE(GatewayNodeSession::connectOptionsKey(blankKey).endsWith(QStringLiteral("|=1")));
}

TEST(GatewayNodeSessionParamsTest, ParamsFromJsonText)
{
    EXPECT_FALSE(GatewayNodeSession::decodeParamsJSON(std::nullopt));
    EXPECT_FALSE(GatewayNodeSession::decodeParamsJSON(QString()));
    EXPECT_FALSE(GatewayNodeSession::decodeParamsJSON(QStringLiteral("[1,2]")));
    const auto object = GatewayNodeSession::decodeParamsJSON(QStringLiteral("{\"a\":1,\"b\":\"x\"}"));
    ASSERT_TRUE(object);
    EXPECT_EQ(object->at(QStringLiteral("a")).asInteger(), 1);
    EXPECT_THROW(GatewayNodeSession::decodeParamsJSON(QStringLiteral("{a:1}")), GatewayDecodingError);
}

TEST(GatewayNodeSessionAddressTest, RemoteAddressBracketsIPv6AndDefaultsThePort)
{
    GatewayNodeSession idle;
    EXPECT_FALSE(idle.currentRemoteAddress());

    struct Case
    {
        const char *url;
        const char *address;
    };
    // Nothing listens on these; the failed connect still records the endpoint.
    const std::vector<Case> cases { { "wss://[::1]", "[::1]:443" }, { "ws://localhost", "localhost:80" },
        { "ws://127.0.0.1:1", "127.0.0.1:1" } };
    for (const auto &c : cases) {
        vantrel::test::IsolatedEnvironment env;
        auto timings = test::fastNodeSessionTimings();
        timings.channel.maxReconnectAttempts = 0;
        GatewayNodeSession session(timings);
        auto noConnected = []() -> QCoro::Task<void> { co_return; };
        auto noDisconnected = [](QString) -> QCoro::Task<void> { co_return; };
        EXPECT_ANY_THROW(runVoidTask(session.connect(QUrl(QString::fromLatin1(c.url)), std::nullopt, std::nullopt,
            std::nullopt, nodeOptions(), std::nullopt, noConnected, noDisconnected, {})));
        EXPECT_EQ(session.currentRemoteAddress(), QString::fromLatin1(c.address)) << c.url;
        runVoidTask(session.disconnect());
        EXPECT_FALSE(session.currentRemoteAddress());
    }
}

TEST_F(GatewayNodeSessionTest, ConnectNotifiesOnceAndReusesOrReplacesTheChannel)
{
    ASSERT_TRUE(runVoidTask(connect()));
    EXPECT_EQ(connectedCalls, 1);
    EXPECT_EQ(gateway->handshakeCount(), 1);
    GatewayChannelActor *first = session->channel();
    EXPECT_EQ(gateway->connectRequests().last().find(QStringLiteral("role"))->asString(), QStringLiteral("node"));

    // Same endpoint, options differing only in order and blanks: the channel stays.
    auto reordered = nodeOptions();
    reordered.caps = { QStringLiteral(" camera"), QStringLiteral("canvas ") };
    ASSERT_TRUE(runVoidTask(connect(reordered)));
    EXPECT_EQ(session->channel(), first);
    EXPECT_EQ(gateway->handshakeCount(), 1);
    EXPECT_EQ(connectedCalls, 1);

    // A token where there was none: a new channel, and a new notification.
    ASSERT_TRUE(runVoidTask(connect(nodeOptions(), QStringLiteral("tok"))));
    EXPECT_NE(session->channel(), first);
    EXPECT_EQ(gateway->handshakeCount(), 2);
    EXPECT_EQ(connectedCalls, 2);
    EXPECT_TRUE(waitUntil([&] { return gateway->openConnections() == 1; }));

    auto changed = nodeOptions();
    changed.includeDeviceIdentity = false;
    ASSERT_TRUE(runVoidTask(connect(changed, QStringLiteral("tok"))));
    EXPECT_EQ(gateway->handshakeCount(), 3);
    EXPECT_EQ(connectedCalls, 3);
}

TEST_F(GatewayNodeSessionTest, InvokeRequestsAreAnsweredOnceInOrder)
{
    ASSERT_TRUE(runVoidTask(connect()));
    // An object, the same as JSON text, one without "nodeId" (unanswerable), and one more.
    gateway->sendNodeInvokeRequest(invokePayload(QStringLiteral("a")));
    const QByteArray text = *protocol::Json::serialize(invokePayload(QStringLiteral("b")));
    gateway->sendNodeInvokeRequest(AnyCodable(QString::fromUtf8(text)));
    gateway->sendNodeInvokeRequest(invokePayload(QStringLiteral("lost"), std::nullopt, false));
    gateway->sendNodeInvokeRequest(AnyCodable(QStringLiteral("not json")));
    gateway->sendNodeInvokeRequest(invokePayload(QStringLiteral("c")));
    ASSERT_TRUE(waitUntil([&] { return gateway->nodeInvokeResults().size() == 3; }));
    EXPECT_EQ(resultIds(), (QStringList { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") }));
    ASSERT_EQ(invoked.size(), 3);
    EXPECT_EQ(invoked[1].type, QStringLiteral("invoke"));
    EXPECT_EQ(invoked[1].command, QStringLiteral("canvas.present"));
    EXPECT_EQ(invoked[1].paramsJSON, QStringLiteral("{\"url\":\"about:blank\"}"));

    const auto &result = gateway->nodeInvokeResults()[1].asObject();
    EXPECT_EQ(result.at(QStringLiteral("nodeId")).asString(), QStringLiteral("node-1"));
    EXPECT_TRUE(result.at(QStringLiteral("ok")).asBool());
    EXPECT_EQ(result.at(QStringLiteral("payloadJSON")).asString(), QStringLiteral("{\"command\":\"canvas.present\"}"));
    EXPECT_FALSE(result.count(QStringLiteral("error")));

    // No payload: no key; an error: exactly code and message.
    answerPayload = false;
    failWith = VantrelNodeError(VantrelNodeErrorCode::invalidRequest, QStringLiteral("INVALID_REQUEST: bad"), true, 10);
    gateway->sendNodeInvokeRequest(invokePayload(QStringLiteral("d")));
    ASSERT_TRUE(waitUntil([&] { return gateway->nodeInvokeResults().size() == 4; }));
    const auto &failed = gateway->nodeInvokeResults()[3].asObject();
    EXPECT_FALSE(failed.count(QStringLiteral("payloadJSON")));
    EXPECT_FALSE(failed.at(QStringLiteral("ok")).asBool());
    const auto &error = failed.at(QStringLiteral("error")).asObject();
    EXPECT_EQ(error.size(), 2u);
    EXPECT_EQ(error.at(QStringLiteral("code")).asString(), QStringLiteral("INVALID_REQUEST"));
    EXPECT_EQ(error.at(QStringLiteral("message")).asString(), QStringLiteral("INVALID_REQUEST: bad"));
}

TEST_F(GatewayNodeSessionTest, LateHandlerGetsTheTimeoutAnswerAndItsResultIsDropped)
{
    timings.defaultInvokeTimeoutMs = 40;
    session = std::make_unique<GatewayNodeSession>(timings);
    ASSERT_TRUE(runVoidTask(connect()));
    hold = AsyncPromise<bool>::create();
    gateway->sendNodeInvokeRequest(invokePayload(QStringLiteral("slow"))); // the injected default
    gateway->sendNodeInvokeRequest(invokePayload(QStringLiteral("slow-2"), 30)); // its own limit
    ASSERT_TRUE(waitUntil([&] { return gateway->nodeInvokeResults().size() == 2; }));
    for (const auto &result : gateway->nodeInvokeResults()) {
        const auto &object = result.asObject();
        EXPECT_FALSE(object.at(QStringLiteral("ok")).asBool());
        EXPECT_EQ(
            object.at(QStringLiteral("error")).find(QStringLiteral("code"))->asString(), QStringLiteral("UNAVAILABLE"));
        EXPECT_EQ(object.at(QStringLiteral("error")).find(QStringLiteral("message"))->asString(),
            QStringLiteral("node invoke timed out"));
    }
    EXPECT_EQ(resultIds(), (QStringList { QStringLiteral("slow"), QStringLiteral("slow-2") }));

    // The handlers finish late: nothing more is sent for them.
    hold->resolve(true);
    hold.reset();
    gateway->sendNodeInvokeRequest(invokePayload(QStringLiteral("after")));
    ASSERT_TRUE(waitUntil([&] { return gateway->nodeInvokeResults().size() >= 3; }));
    runPastArmedTimers({ session.get() });
    // Whatever was sent before the echo request has reached the gateway once it answers.
    ASSERT_TRUE(runTask(session->request(QStringLiteral("echo"), std::nullopt, 3)));
    EXPECT_EQ(gateway->nodeInvokeResults().size(), 3);
    EXPECT_EQ(resultIds().last(), QStringLiteral("after"));
    EXPECT_TRUE(gateway->nodeInvokeResults().last().find(QStringLiteral("ok"))->asBool());
}

TEST_F(GatewayNodeSessionTest, ZeroOrNegativeLimitWaitsForTheHandler)
{
    timings.defaultInvokeTimeoutMs = 20;
    session = std::make_unique<GatewayNodeSession>(timings);
    ASSERT_TRUE(runVoidTask(connect()));
    for (const qint64 limit : { qint64(0), qint64(-5) }) {
        hold = AsyncPromise<bool>::create();
        const auto before = gateway->nodeInvokeResults().size();
        gateway->sendNodeInvokeRequest(invokePayload(QStringLiteral("wait"), limit));
        ASSERT_TRUE(waitUntil([&] { return invoked.size() > 0 && invoked.last().id == QStringLiteral("wait"); }));
        // No limit means no timer that could answer for the handler.
        runPastArmedTimers({ session.get() });
        EXPECT_EQ(gateway->nodeInvokeResults().size(), before);
        hold->resolve(true);
        ASSERT_TRUE(waitUntil([&] { return gateway->nodeInvokeResults().size() > before; }));
        EXPECT_TRUE(gateway->nodeInvokeResults().last().find(QStringLiteral("ok"))->asBool());
        invoked.clear();
    }
    hold.reset();
}

TEST_F(GatewayNodeSessionTest, EventsAndForwardedRequests)
{
    // Without a channel: events are dropped quietly, requests fail.
    runVoidTask(session->sendEvent(QStringLiteral("x"), std::nullopt));
    try {
        runTask(session->request(QStringLiteral("echo"), std::nullopt, 1));
        ADD_FAILURE() << "request without a channel succeeded";
    } catch (const GatewayTransportError &error) {
        EXPECT_EQ(error.code(), 11);
        EXPECT_EQ(error.message(), QStringLiteral("not connected"));
    }

    ASSERT_TRUE(runVoidTask(connect()));
    runVoidTask(session->sendEvent(QStringLiteral("canvas.changed"), std::nullopt));
    runVoidTask(session->sendEvent(QStringLiteral("voice"), QStringLiteral("{\"on\":true}")));
    ASSERT_TRUE(waitUntil([&] { return gateway->nodeEvents().size() == 2; }));
    EXPECT_TRUE(gateway->nodeEvents()[0].find(QStringLiteral("payloadJSON"))->isNull());
    EXPECT_EQ(
        gateway->nodeEvents()[1].find(QStringLiteral("payloadJSON"))->asString(), QStringLiteral("{\"on\":true}"));

    const auto echoed = runTask(session->request(QStringLiteral("echo"), QStringLiteral("{\"n\":7}"), 3));
    ASSERT_TRUE(echoed);
    EXPECT_EQ(protocol::Json::parse(*echoed)->find(QStringLiteral("n"))->asInteger(), 7);
    // A JSON array and empty text send no parameters; the echo answers with nothing.
    EXPECT_TRUE(runTask(session->request(QStringLiteral("echo"), QStringLiteral("[1]"), 3))->isEmpty());
    EXPECT_TRUE(runTask(session->request(QStringLiteral("echo"), QString(), 3))->isEmpty());
    EXPECT_THROW(runTask(session->request(QStringLiteral("echo"), QStringLiteral("nope"), 3)), GatewayDecodingError);
    EXPECT_THROW(runTask(session->request(QStringLiteral("no.such.method"), std::nullopt, 3)), GatewayResponseError);
}

TEST_F(GatewayNodeSessionTest, CanvasCapabilityRefreshRewritesTheScopedUrl)
{
    EXPECT_FALSE(*runTask(session->refreshNodeCanvasCapability(1000)));
    ASSERT_TRUE(runVoidTask(connect()));
    const auto before = session->currentCanvasHostUrl();
    ASSERT_TRUE(before);
    EXPECT_TRUE(before->contains(QStringLiteral("/__vantrel__/cap/") + gateway->state().canvasCapability));
    // The canvas host listens on loopback, on a port of its own.
    EXPECT_TRUE(before->startsWith(QStringLiteral("http://127.0.0.1:")));

    ASSERT_TRUE(*runTask(session->refreshNodeCanvasCapability(1000)));
    const auto after = session->currentCanvasHostUrl();
    ASSERT_TRUE(after);
    EXPECT_NE(after, before);
    EXPECT_TRUE(after->contains(QStringLiteral("/__vantrel__/cap/") + gateway->state().canvasCapability
        + QStringLiteral("/__vantrel__/canvas/")));

    // A gateway that does not answer in time: false, URL kept.
    gateway->setReplyDelay(QStringLiteral("node.canvas.capability.refresh"), -1);
    EXPECT_FALSE(*runTask(session->refreshNodeCanvasCapability(30)));
    EXPECT_EQ(session->currentCanvasHostUrl(), after);
}

TEST_F(GatewayNodeSessionTest, SubscribersKeepTheNewestAndLearnOfReconnections)
{
    auto lagging = session->subscribeServerEvents(1);
    auto reader = session->subscribeServerEvents(100);
    ASSERT_TRUE(runVoidTask(connect()));
    // The gateway announces the node's login to everyone (a "presence" event); what follows
    // is about the test's own events, so the reader passes over presence.
    ASSERT_TRUE(waitUntil([&] { return reader->buffered() >= 1 && lagging->buffered() == 1; }));
    while (reader->tryNext()) { }
    while (lagging->tryNext()) { }
    const auto nextOwn = [&]() {
        auto event = reader->tryNext();
        while (event && event->event == QLatin1String("presence"))
            event = reader->tryNext();
        return event;
    };
    for (int i = 1; i <= 10; ++i)
        gateway->broadcastEvent(
            QStringLiteral("custom"), AnyCodable(AnyCodable::Object { { QStringLiteral("i"), qint64(i) } }));
    ASSERT_TRUE(waitUntil([&] { return reader->buffered() == 10; }));
    EXPECT_EQ(lagging->buffered(), 1);
    const auto only = runTask(lagging->next());
    ASSERT_TRUE(only && *only);
    EXPECT_EQ((*only)->payload->find(QStringLiteral("i"))->asInteger(), 10);

    // The channel drops and reconnects by itself: a "seqGap" first, then the new events.
    while (reader->tryNext()) { }
    gateway->closeAll(1012, QStringLiteral("restart"));
    ASSERT_TRUE(waitUntil([&] { return connectedCalls == 2; }));
    EXPECT_FALSE(disconnectReasons.isEmpty());
    gateway->broadcastEvent(QStringLiteral("custom"), AnyCodable(AnyCodable::Object {}));
    ASSERT_TRUE(waitUntil([&] { return reader->buffered() >= 3; }));
    const auto gap = nextOwn();
    EXPECT_EQ(gap->event, QStringLiteral("seqGap"));
    EXPECT_FALSE(gap->payload);
    EXPECT_FALSE(gap->seq);
    EXPECT_EQ(nextOwn()->event, QStringLiteral("custom"));

    // A fresh connection after disconnect() is no reconnection.
    runVoidTask(session->disconnect());
    ASSERT_TRUE(runVoidTask(connect()));
    gateway->broadcastEvent(QStringLiteral("custom"), AnyCodable(AnyCodable::Object {}));
    ASSERT_TRUE(waitUntil([&] { return reader->buffered() >= 2; }));
    EXPECT_EQ(nextOwn()->event, QStringLiteral("custom"));

    // A stream its consumer drops is forgotten.
    EXPECT_EQ(session->subscriberCount(), 2);
    lagging.reset();
    EXPECT_EQ(session->subscriberCount(), 1);
    reader->finish();
    EXPECT_EQ(session->subscriberCount(), 0);
}
