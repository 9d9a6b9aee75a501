// The app's chat transport: push mapping, the branded model list, and each operation against
// the development gateway over loopback.
#include "DevGateway.h"
#include "Vantrel/Chat/MacGatewayChatTransport.h"
#include "VantrelChatUI/ChatStreamTrace.h"
#include "VantrelProtocol/Json.h"

#include "../Config/ConfigTestSupport.h"
#include "../Support/LoopbackGatewayConnection.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTcpServer>

using namespace vantrel;
using chat::VantrelChatTransportEvent;
using protocol::AnyCodable;
using vantrel::devgateway::DevGateway;
using vantrel::test::failureOf;
using vantrel::test::refusedUrl;
using vantrel::test::runTask;
using vantrel::test::runVoidTask;
using vantrel::test::waitUntil;

namespace {

const QString token = QStringLiteral("test-token");
const QString logLabel = QStringLiteral("ai.vantrel::WebChatWindow");

AnyCodable json(const char *text)
{
    return protocol::Json::parse(QByteArray(text)).value();
}

GatewayPush eventPush(const char *name, std::optional<AnyCodable> payload)
{
    protocol::EventFrame frame;
    frame.event = QString::fromUtf8(name);
    frame.payload = std::move(payload);
    return GatewayPush::event(std::move(frame));
}

GatewayPush helloPush(AnyCodable health)
{
    protocol::HelloOk hello;
    hello.snapshot.health = std::move(health);
    return GatewayPush::snapshot(std::move(hello));
}

// "health(true)", "health(false)", "chat", "agent", "tick", "seqGap" or "none".
QString kindOf(const std::optional<VantrelChatTransportEvent> &event)
{
    if (!event)
        return QStringLiteral("none");
    return std::visit(
        [](const auto &value) -> QString {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, VantrelChatTransportEvent::Health>)
                return value.ok ? QStringLiteral("health(true)") : QStringLiteral("health(false)");
            else if constexpr (std::is_same_v<T, chat::VantrelChatEventPayload>)
                return QStringLiteral("chat");
            else if constexpr (std::is_same_v<T, chat::VantrelAgentEventPayload>)
                return QStringLiteral("agent");
            else if constexpr (std::is_same_v<T, VantrelChatTransportEvent::Tick>)
                return QStringLiteral("tick");
            else
                return QStringLiteral("seqGap");
        },
        event->value);
}

protocol::ModelChoice model(const char *id, const char *provider = "prov", std::optional<qint64> window = 1000)
{
    protocol::ModelChoice m;
    m.id = QString::fromLatin1(id);
    m.name = QStringLiteral("gateway name");
    m.provider = QString::fromLatin1(provider);
    m.contextwindow = window;
    m.reasoning = true;
    return m;
}

} // namespace

// ---- mapping ----

TEST(MacGatewayChatTransportMapping, OnePushToAtMostOneEvent)
{
    struct Case
    {
        const char *label;
        GatewayPush push;
        const char *expected;
    };
    const Case cases[] = {
        { "hello, healthy", helloPush(json(R"({"ok":true})")), "health(true)" },
        { "hello, unhealthy", helloPush(json(R"({"ok":false})")), "health(false)" },
        { "hello, no health", helloPush(AnyCodable()), "health(true)" },
        { "health false", eventPush("health", json(R"({"ok":false})")), "health(false)" },
        { "health empty", eventPush("health", json("{}")), "health(true)" },
        { "health unreadable", eventPush("health", json(R"({"ok":"no"})")), "health(true)" },
        { "health not an object", eventPush("health", json("[1]")), "health(true)" },
        { "health without payload", eventPush("health", std::nullopt), "none" },
        { "tick", eventPush("tick", json(R"({"ts":1})")), "tick" },
        { "tick without payload", eventPush("tick", std::nullopt), "tick" },
        { "chat", eventPush("chat", json(R"({"runId":"r","sessionKey":"main","state":"delta"})")), "chat" },
        { "chat, bad run id", eventPush("chat", json(R"({"runId":5})")), "none" },
        { "chat without payload", eventPush("chat", std::nullopt), "none" },
        { "agent", eventPush("agent", json(R"({"runId":"r","seq":1,"stream":"assistant","data":{}})")), "agent" },
        { "agent without run", eventPush("agent", json(R"({"stream":"assistant","data":{}})")), "none" },
        { "agent without payload", eventPush("agent", std::nullopt), "none" },
        { "other event", eventPush("heartbeat", json("{}")), "none" },
        { "names are exact", eventPush("Chat", json(R"({"state":"delta"})")), "none" },
        { "sequence gap", GatewayPush::seqGap(3, 5), "seqGap" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(kindOf(MacGatewayChatTransport::mapPushToTransportEvent(c.push)), QString::fromLatin1(c.expected))
            << c.label;

    const auto chatEvent = MacGatewayChatTransport::mapPushToTransportEvent(
        eventPush("chat", json(R"({"runId":"r1","state":"final","errorMessage":"e"})")));
    const auto &payload = std::get<chat::VantrelChatEventPayload>(chatEvent->value);
    EXPECT_EQ(payload.runId, QStringLiteral("r1"));
    EXPECT_EQ(payload.state, QStringLiteral("final"));
    EXPECT_EQ(payload.errorMessage, QStringLiteral("e"));
}

TEST(MacGatewayChatTransportMapping, PushDescriptions)
{
    EXPECT_EQ(MacGatewayChatTransport::describePush(helloPush(AnyCodable())), QStringLiteral("snapshot"));
    EXPECT_EQ(MacGatewayChatTransport::describePush(eventPush("chat", std::nullopt)), QStringLiteral("event(chat)"));
    EXPECT_EQ(MacGatewayChatTransport::describePush(GatewayPush::seqGap(3, 5)), QStringLiteral("seqGap(3->5)"));
}

TEST(MacGatewayChatTransportModels, BrandedEntriesFromTheGatewayList)
{
    using Names = QStringList;
    const auto names = [](const QList<chat::VantrelChatModelChoice> &choices) {
        Names result;
        for (const auto &c : choices)
            result << c.name + QLatin1Char('=') + c.provider + QLatin1Char('/') + c.modelID;
        return result;
    };
    struct Case
    {
        const char *label;
        QList<protocol::ModelChoice> models;
        Names expected;
    };
    const Case cases[] = {
        { "nothing matches", { model("gpt-x"), model("mini") }, {} },
        { "empty", {}, {} },
        { "opus only", { model("gpt-x"), model("big-opus-4") },
            { QStringLiteral("Vantrel 6.0=prov/big-opus-4"), QStringLiteral("Vantrel Research=Vantrel/big-opus-4") } },
        { "sonnet only", { model("sonnet-4", "p2") }, { QStringLiteral("Vantrel 6.0 Turbo=p2/sonnet-4") } },
        { "first match wins, capitals do not match",
            { model("Opus-cap"), model("sonnet-a", "a"), model("opus-1", "o1"), model("opus-2", "o2"),
                model("sonnet-b") },
            { QStringLiteral("Vantrel 6.0=o1/opus-1"), QStringLiteral("Vantrel 6.0 Turbo=a/sonnet-a"),
                QStringLiteral("Vantrel Research=Vantrel/opus-1") } },
    };
    for (const auto &c : cases)
        EXPECT_EQ(names(MacGatewayChatTransport::brandedModelChoices(c.models)), c.expected) << c.label;

    const auto choices = MacGatewayChatTransport::brandedModelChoices({ model("x-opus", "p", 4242) });
    ASSERT_EQ(choices.size(), 2);
    EXPECT_EQ(choices[0].contextWindow, 4242);
    EXPECT_EQ(choices[1].contextWindow, 4242);
}

// ---- against the development gateway ----

namespace {

class MacGatewayChatTransportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::LogRecorder::instance(); // before any logger is made, so lines can be checked
        gateway.reset(DevGateway::start(0, token, QString()));
        ASSERT_TRUE(gateway);
        connection = test::loopbackConnection(GatewayEndpointConfig { gateway->url(), token, std::nullopt });
        transport = std::make_unique<MacGatewayChatTransport>(*connection);
        if (auto *recorder = test::LogRecorder::instance())
            recorder->clear();
        chat::ChatStreamTrace::shared().setFilePath(isolated.path(QStringLiteral("trace.log")));
        chat::ChatStreamTrace::shared().setEnabled(true);
    }
    void TearDown() override
    {
        chat::ChatStreamTrace::shared().setEnabled(false);
        chat::ChatStreamTrace::shared().setFilePath(QString());
    }

    AnyCodable lastParams(const QString &method) { return gateway->state().lastParams[method]; }
    QStringList logLines() const
    {
        return test::LogRecorder::instance() ? test::LogRecorder::instance()->lines(logLabel) : QStringList();
    }
    QStringList traceLines() const
    {
        QFile file(isolated.path(QStringLiteral("trace.log")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    test::IsolatedEnvironment isolated;
    std::unique_ptr<DevGateway> gateway;
    std::unique_ptr<GatewayConnection> connection;
    std::unique_ptr<MacGatewayChatTransport> transport;
};

// Collects what a stream delivers.
struct Collected
{
    explicit Collected(chat::VantrelChatEventStream &stream)
    {
        QObject::connect(&stream, &chat::VantrelChatEventStream::eventArrived, &context,
            [this](const VantrelChatTransportEvent &event) { kinds << kindOf(event); });
    }
    QObject context;
    QStringList kinds;
};

} // namespace

TEST_F(MacGatewayChatTransportTest, ModelsFromTheGatewayAndFailuresHideThePicker)
{
    const auto choices = runTask(transport->listModels());
    ASSERT_TRUE(choices);
    ASSERT_EQ(choices->size(), 3);
    EXPECT_EQ((*choices)[0].name, QStringLiteral("Vantrel 6.0"));
    EXPECT_EQ((*choices)[0].modelID, QStringLiteral("dev-opus-1"));
    EXPECT_EQ((*choices)[1].name, QStringLiteral("Vantrel 6.0 Turbo"));
    EXPECT_EQ((*choices)[2].provider, QStringLiteral("Vantrel"));
    EXPECT_TRUE(lastParams(QStringLiteral("models.list")).isObject());
    EXPECT_TRUE(lastParams(QStringLiteral("models.list")).asObject().empty());

    // No "opus" or "sonnet" in the ids: no entries and nothing logged.
    gateway->state().models = { json(R"({"id":"plain","name":"n","provider":"p"})") };
    EXPECT_TRUE(runTask(transport->listModels())->isEmpty());
    EXPECT_TRUE(logLines().isEmpty());

    // An undecodable list, then an unreachable gateway: an empty list and one warning each.
    gateway->state().models = { AnyCodable(qint64(3)) };
    EXPECT_TRUE(runTask(transport->listModels())->isEmpty());
    auto unreachable = test::loopbackConnection(GatewayEndpointConfig { refusedUrl(), token, std::nullopt });
    EXPECT_TRUE(runTask(MacGatewayChatTransport(*unreachable).listModels())->isEmpty());
    if (test::LogRecorder::instance()) {
        const QStringList lines = logLines();
        ASSERT_EQ(lines.size(), 2) << lines.join(QLatin1Char('\n')).toStdString();
        for (const QString &line : lines)
            EXPECT_TRUE(line.startsWith(QStringLiteral("warning: models.list failed; hiding model picker: ")))
                << line.toStdString();
    }
}

TEST_F(MacGatewayChatTransportTest, SessionListAlwaysNamesTheMainSession)
{
    gateway->state().sessionDefaults[QStringLiteral("mainSessionKey")] = QStringLiteral("agent:ops:work");
    gateway->state().chatHistories[QStringLiteral("a")] = {};
    gateway->state().chatHistories[QStringLiteral("b")] = {};

    auto list = runTask(transport->listSessions(std::nullopt));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->sessions.size(), 2);
    const AnyCodable params = lastParams(QStringLiteral("sessions.list"));
    EXPECT_EQ(params.find(QStringLiteral("includeGlobal"))->asBool(), true);
    EXPECT_EQ(params.find(QStringLiteral("includeUnknown"))->asBool(), false);
    EXPECT_EQ(params.find(QStringLiteral("limit")), nullptr);
    ASSERT_TRUE(list->defaults);
    EXPECT_EQ(list->defaults->model, QStringLiteral("dev-opus-1"));
    EXPECT_EQ(list->defaults->contextTokens, 200000);
    EXPECT_EQ(list->defaults->mainSessionKey, QStringLiteral("agent:ops:work"));
    EXPECT_TRUE(list->path.has_value());

    // No defaults from the gateway: still defaults, with only the main session key.
    gateway->state().models.clear();
    list = runTask(transport->listSessions(1));
    EXPECT_EQ(lastParams(QStringLiteral("sessions.list")).find(QStringLiteral("limit"))->asInteger(), 1);
    EXPECT_EQ(list->sessions.size(), 1);
    ASSERT_TRUE(list->defaults);
    EXPECT_FALSE(list->defaults->model);
    EXPECT_FALSE(list->defaults->contextTokens);
    EXPECT_EQ(list->defaults->mainSessionKey, QStringLiteral("agent:ops:work"));

    // A list that does not decode is thrown.
    gateway->state().sessionPatches[QStringLiteral("a")][QStringLiteral("updatedAt")] = QStringLiteral("soon");
    const auto error = failureOf(transport->listSessions(std::nullopt));
    ASSERT_TRUE(error);
    EXPECT_THROW(std::rethrow_exception(error), GatewayDecodingError);
}

TEST_F(MacGatewayChatTransportTest, SessionPatchesAbortResetAndPlainRequests)
{
    runVoidTask(transport->setSessionModel(QStringLiteral("main"), std::nullopt));
    AnyCodable params = lastParams(QStringLiteral("sessions.patch"));
    EXPECT_EQ(params.find(QStringLiteral("key"))->asString(), QStringLiteral("main")); // sent as given
    ASSERT_TRUE(params.find(QStringLiteral("model")));
    EXPECT_TRUE(params.find(QStringLiteral("model"))->isNull());

    runVoidTask(transport->setSessionModel(QStringLiteral("s1"), QStringLiteral("prov/m")));
    EXPECT_EQ(lastParams(QStringLiteral("sessions.patch")).find(QStringLiteral("model"))->asString(),
        QStringLiteral("prov/m"));
    runVoidTask(transport->setSessionThinking(QStringLiteral("s1"), QStringLiteral("high")));
    params = lastParams(QStringLiteral("sessions.patch"));
    EXPECT_EQ(params.asObject().size(), 2u);
    EXPECT_EQ(params.find(QStringLiteral("thinkingLevel"))->asString(), QStringLiteral("high"));
    const auto &patch = gateway->state().sessionPatches[QStringLiteral("s1")];
    EXPECT_EQ(patch.at(QStringLiteral("model")).asString(), QStringLiteral("prov/m"));

    runVoidTask(transport->abortRun(QStringLiteral("main"), QStringLiteral("run-9")));
    params = lastParams(QStringLiteral("chat.abort"));
    EXPECT_EQ(params.find(QStringLiteral("sessionKey"))->asString(), QStringLiteral("main"));
    EXPECT_EQ(params.find(QStringLiteral("runId"))->asString(), QStringLiteral("run-9"));

    gateway->state().chatHistories[QStringLiteral("s1")] = { json(R"({"role":"user","content":[]})") };
    runVoidTask(transport->resetSession(QStringLiteral("s1")));
    EXPECT_EQ(
        lastParams(QStringLiteral("sessions.reset")).find(QStringLiteral("key"))->asString(), QStringLiteral("s1"));
    EXPECT_EQ(gateway->state().chatHistories.count(QStringLiteral("s1")), 0u);

    const auto echoed = runTask(transport->request(QStringLiteral("echo"), { { QStringLiteral("n"), qint64(7) } }));
    ASSERT_TRUE(echoed);
    EXPECT_EQ(protocol::Json::parse(*echoed)->find(QStringLiteral("n"))->asInteger(), 7);

    // Nothing goes out for the active session.
    const int before = gateway->receivedMethods().size();
    runVoidTask(transport->setActiveSessionKey(QStringLiteral("s1")));
    EXPECT_EQ(gateway->receivedMethods().size(), before);

    EXPECT_TRUE(runTask(transport->requestHealth(3000)).value());
}

TEST_F(MacGatewayChatTransportTest, ErrorsOfTheConnectionPassThroughUnchanged)
{
    auto error = failureOf(transport->request(QStringLiteral("no.such.method"), {}));
    try {
        std::rethrow_exception(error);
    } catch (const GatewayResponseError &e) {
        EXPECT_EQ(e.code(), QStringLiteral("INVALID_REQUEST"));
        EXPECT_EQ(e.method(), QStringLiteral("no.such.method"));
    } catch (...) {
        ADD_FAILURE() << "expected the gateway's error";
    }
    error = failureOf(transport->abortRun(QStringLiteral(" "), QStringLiteral("r")));
    EXPECT_THROW(std::rethrow_exception(error), GatewayResponseError);

    // A transport over a connection that has gone fails rather than crashing.
    connection.reset();
    error = failureOf(transport->resetSession(QStringLiteral("s")));
    EXPECT_THROW(std::rethrow_exception(error), GatewayTransportError);
    EXPECT_FALSE(transport->events()->isFinished());
}

TEST_F(MacGatewayChatTransportTest, EventsStartWithTheHealthOfTheCachedHello)
{
    runTask(connection->request(QStringLiteral("health"))); // the hello is cached
    auto stream = transport->events();
    Collected got(*stream);
    ASSERT_TRUE(waitUntil([&] { return !got.kinds.isEmpty(); }));
    EXPECT_EQ(got.kinds.front(), QStringLiteral("health(true)"));
    EXPECT_EQ(connection->subscriberCount(), 1u);

    // What chat follows arrives in order; what it does not, or cannot read, is dropped.
    gateway->broadcastEvent(QStringLiteral("heartbeat"), json("{}"));
    gateway->broadcastEvent(QStringLiteral("chat"), json(R"({"runId":7})"));
    gateway->broadcastEvent(QStringLiteral("health"), json(R"({"ok":false})"));
    gateway->broadcastEvent(QStringLiteral("tick"), json("{}"));
    ASSERT_TRUE(waitUntil([&] { return got.kinds.size() == 3; }));
    EXPECT_EQ(got.kinds,
        (QStringList { QStringLiteral("health(true)"), QStringLiteral("health(false)"), QStringLiteral("tick") }));

    const QStringList trace = traceLines();
    EXPECT_TRUE(trace.contains(QStringLiteral("[STREAM-DEBUG] events() Task started, calling refresh\u2026")));
    EXPECT_TRUE(trace.contains(QStringLiteral("[STREAM-DEBUG] events() subscribed, entering for-await loop")));
    EXPECT_TRUE(trace.contains(QStringLiteral("[STREAM-DEBUG] events() push=snapshot mapped=yes")));
    EXPECT_TRUE(trace.contains(QStringLiteral("[STREAM-DEBUG] events() push=event(chat) mapped=nil")));
    EXPECT_TRUE(trace.contains(QStringLiteral("[STREAM-DEBUG] events() push=event(heartbeat) mapped=nil")));

    // Letting go of the stream ends the subscription.
    stream.reset();
    EXPECT_TRUE(waitUntil([&] { return connection->subscriberCount() == 0; }));
    EXPECT_FALSE(traceLines().contains(QStringLiteral("[STREAM-DEBUG] events() for-await loop ended")));
}

TEST_F(MacGatewayChatTransportTest, SequenceGapsAreTracedAndDelivered)
{
    runTask(connection->request(QStringLiteral("health")));
    auto stream = transport->events();
    Collected got(*stream);
    ASSERT_TRUE(waitUntil([&] { return got.kinds.size() == 1; }));
    gateway->setNextSequence(2);
    gateway->broadcastEvent(QStringLiteral("tick"), json("{}"));
    gateway->setNextSequence(5);
    gateway->broadcastEvent(QStringLiteral("tick"), json("{}"));
    ASSERT_TRUE(waitUntil([&] { return got.kinds.size() == 4; }));
    EXPECT_EQ(got.kinds,
        (QStringList { QStringLiteral("health(true)"), QStringLiteral("tick"), QStringLiteral("seqGap"),
            QStringLiteral("tick") }));
    EXPECT_TRUE(traceLines().contains(QStringLiteral("[STREAM-DEBUG] events() push=seqGap(3->5) mapped=yes")));
}

TEST_F(MacGatewayChatTransportTest, AFailedRefreshIsLoggedAndTheSubscriptionStillMade)
{
    GatewayConnection unresolved(
        []() -> QCoro::Task<GatewayEndpointConfig> {
            throw GatewayTransportError(QStringLiteral("GatewayEndpoint"), 1, QStringLiteral("no endpoint yet"));
            co_return GatewayEndpointConfig();
        },
        std::nullopt, test::loopbackConnectionEnvironment());
    MacGatewayChatTransport over(unresolved);
    auto stream = over.events();
    ASSERT_TRUE(waitUntil([&] { return unresolved.subscriberCount() == 1; }));
    if (test::LogRecorder::instance()) {
        EXPECT_EQ(logLines(), QStringList { QStringLiteral("error: gateway refresh failed no endpoint yet") });
    }
    stream.reset();
    EXPECT_TRUE(waitUntil([&] { return unresolved.subscriberCount() == 0; }));
}

TEST_F(MacGatewayChatTransportTest, AStreamReleasedAtOnceNeverSubscribes)
{
    runTask(connection->request(QStringLiteral("health")));
    transport->events().reset();
    auto kept = transport->events();
    ASSERT_TRUE(waitUntil([&] { return connection->subscriberCount() == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(connection->subscriberCount(), 1u);
}
