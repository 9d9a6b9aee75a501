// The heartbeat store and the presence reporter: against fakes for the edge cases, and over
// the development gateway on loopback.
#include "DevGateway.h"
#include "Vantrel/Connection/ControlChannel.h"
#include "Vantrel/Connection/ControlChannelError.h"
#include "Vantrel/Connection/GatewayConnection.h"
#include "Vantrel/Health/HeartbeatStore.h"
#include "Vantrel/Health/PresenceReporter.h"

#include "../Support/LoopbackGatewayConnection.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCoroSignal>
#include <QTimer>

using namespace vantrel;
using protocol::AnyCodable;
using vantrel::test::runVoidTask;
using vantrel::test::waitUntil;

namespace {

const QString token = QStringLiteral("presence-token");

// The development gateway, a connection to it and a control channel over that.
struct Loopback
{
    std::unique_ptr<devgateway::DevGateway> gateway { devgateway::DevGateway::start(0, token, QString()) };
    std::unique_ptr<GatewayConnection> connection
        = test::loopbackConnection(GatewayEndpointConfig { gateway->url(), token, std::nullopt });
    std::unique_ptr<ControlChannel> channel;
    Loopback()
    {
        ControlChannel::Dependencies deps;
        deps.connection = connection.get();
        deps.connectionMode = [] { return ConnectionMode::local; };
        channel = std::make_unique<ControlChannel>(deps);
    }
    ~Loopback()
    {
        channel.reset();
        runVoidTask(connection->shutdown());
    }
};

PresenceFacts fixedFacts()
{
    PresenceFacts facts;
    facts.hostName = [] { return QStringLiteral("Studio"); };
    facts.primaryIPv4 = [] { return std::optional<QString>(QStringLiteral("192.168.1.20")); };
    facts.modelIdentifier = [] { return std::optional<QString>(QStringLiteral("ThinkPad X1")); };
    facts.lastInputSeconds = [] { return std::optional<qint64>(12); };
    facts.platform = [] { return QStringLiteral("linux 6.1.0"); };
    facts.shortVersion = [] { return std::optional<QString>(QStringLiteral("1.4.0")); };
    facts.build = [] { return QStringLiteral("1402\n"); };
    return facts;
}

struct SentBeacon
{
    QString text;
    AnyCodable::Object params;
};

} // namespace

TEST(HeartbeatStore, FollowsPushesAndFetchesOnceOverTheGateway)
{
    Loopback loop;
    ASSERT_TRUE(loop.gateway);
    devgateway::pushHeartbeat(loop.gateway->state(),
        { { QStringLiteral("ts"), qint64(1000) }, { QStringLiteral("status"), QStringLiteral("sent") } });
    HeartbeatStore store(HeartbeatStore::Dependencies { loop.channel.get(), {} });
    ASSERT_TRUE(waitUntil([&] { return store.lastEvent().has_value(); }));
    EXPECT_EQ(store.lastEvent()->status, QStringLiteral("sent"));
    EXPECT_EQ(store.lastEvent()->ts, 1000.0);

    // Pushed heartbeats replace it, older ones too; the channel is listening by now.
    runVoidTask(loop.channel->configure());
    devgateway::pushHeartbeat(loop.gateway->state(),
        { { QStringLiteral("ts"), qint64(500) }, { QStringLiteral("status"), QStringLiteral("skipped") },
            { QStringLiteral("reason"), QStringLiteral("quiet-hours") } });
    ASSERT_TRUE(waitUntil([&] { return store.lastEvent()->status == QLatin1String("skipped"); }));
    EXPECT_EQ(store.lastEvent()->reason, QStringLiteral("quiet-hours"));
    EXPECT_FALSE(store.lastEvent()->to.has_value());
}

TEST(HeartbeatStore, EdgeCases)
{
    Loopback loop;
    ASSERT_TRUE(loop.gateway);
    std::optional<ControlHeartbeatEvent> answer;
    bool fail = false;
    int fetches = 0;
    HeartbeatStore::Dependencies deps;
    deps.channel = loop.channel.get();
    deps.lastHeartbeat = [&fetches, &fail, &answer]() -> QCoro::Task<std::optional<ControlHeartbeatEvent>> {
        ++fetches;
        if (fail)
            throw ControlChannelError::badResponse(QStringLiteral("unreachable"));
        std::optional<ControlHeartbeatEvent> result = answer;
        co_return result;
    };

    // A null answer: nothing known; bytes that are no heartbeat change nothing.
    HeartbeatStore store(deps);
    EXPECT_FALSE(store.lastEvent().has_value());
    store.handleHeartbeat("not json");
    store.handleHeartbeat(R"({"ts":5})");
    store.handleHeartbeat(R"({"ts":"5","status":"sent"})");
    EXPECT_FALSE(store.lastEvent().has_value());
    store.handleHeartbeat(R"({"ts":2000,"status":"sent"})");
    EXPECT_EQ(store.lastEvent()->status, QStringLiteral("sent"));
    EXPECT_FALSE(store.lastEvent()->to.has_value());

    // A failed fetch is not retried; the next push fills it in.
    fail = true;
    HeartbeatStore failing(deps);
    EXPECT_FALSE(failing.lastEvent().has_value());
    EXPECT_EQ(fetches, 2);
    failing.handleHeartbeat(R"({"ts":1,"status":"ok-empty"})");
    EXPECT_EQ(failing.lastEvent()->status, QStringLiteral("ok-empty"));
}

// The first fetch is held while heartbeats are pushed: its answer replaces only an older one,
// and a store gone before the answer comes is left alone.
TEST(HeartbeatStore, AFetchAnswerNeverReplacesANewerPush)
{
    Loopback loop;
    ASSERT_TRUE(loop.gateway);
    struct Case
    {
        double pushedTs; // 0: nothing pushed while the fetch is out
        double fetchedTs;
        double expectedTs;
    };
    for (const Case c :
        { Case { 3000, 1000, 3000 }, Case { 1000, 1000, 1000 }, Case { 1000, 3000, 3000 }, Case { 0, 1000, 1000 } }) {
        SCOPED_TRACE(testing::Message() << c.pushedTs << " pushed, " << c.fetchedTs << " fetched");
        QTimer release;
        release.setSingleShot(true);
        bool answered = false;
        HeartbeatStore::Dependencies deps;
        deps.channel = loop.channel.get();
        deps.lastHeartbeat = [&release, &answered, c]() -> QCoro::Task<std::optional<ControlHeartbeatEvent>> {
            co_await qCoro(&release, &QTimer::timeout);
            ControlHeartbeatEvent event;
            event.ts = c.fetchedTs;
            event.status = QStringLiteral("fetched");
            answered = true;
            co_return event;
        };
        HeartbeatStore store(deps);
        if (c.pushedTs > 0)
            store.handleHeartbeat(QStringLiteral(R"({"ts":%1,"status":"pushed"})").arg(c.pushedTs).toUtf8());
        release.start(0);
        ASSERT_TRUE(waitUntil([&] { return answered; }));
        ASSERT_TRUE(store.lastEvent().has_value());
        EXPECT_EQ(store.lastEvent()->ts, c.expectedTs);
    }

    // The store goes while its fetch is out; the answer arrives later and touches nothing.
    QTimer release;
    release.setSingleShot(true);
    bool answered = false;
    HeartbeatStore::Dependencies deps;
    deps.channel = loop.channel.get();
    deps.lastHeartbeat = [&release, &answered]() -> QCoro::Task<std::optional<ControlHeartbeatEvent>> {
        co_await qCoro(&release, &QTimer::timeout);
        answered = true;
        ControlHeartbeatEvent event;
        event.ts = 1;
        event.status = QStringLiteral("late");
        co_return event;
    };
    auto store = std::make_unique<HeartbeatStore>(deps);
    store.reset();
    release.start(0);
    EXPECT_TRUE(waitUntil([&] { return answered; }));
}

TEST(PresenceReporter, ComposesTheBeacon)
{
    PresenceReporter::Dependencies deps;
    deps.facts = fixedFacts();
    deps.mode = [] { return QStringLiteral("local"); };
    deps.instanceId = [] { return QStringLiteral("inst-1"); };
    PresenceReporter reporter(deps);
    const auto beacon = reporter.compose(QStringLiteral("periodic"));
    EXPECT_EQ(beacon.text,
        QStringLiteral(
            "Node: Studio (192.168.1.20) \u00b7 app 1.4.0 (1402) \u00b7 last input 12s ago \u00b7 mode local "
            "\u00b7 reason periodic"));
    const AnyCodable::Object expected {
        { QStringLiteral("instanceId"), QStringLiteral("inst-1") },
        { QStringLiteral("host"), QStringLiteral("Studio") },
        { QStringLiteral("ip"), QStringLiteral("192.168.1.20") },
        { QStringLiteral("mode"), QStringLiteral("local") },
        { QStringLiteral("version"), QStringLiteral("1.4.0 (1402)") },
        { QStringLiteral("platform"), QStringLiteral("linux 6.1.0") },
        { QStringLiteral("deviceFamily"), QStringLiteral("Mac") },
        { QStringLiteral("reason"), QStringLiteral("periodic") },
        { QStringLiteral("modelIdentifier"), QStringLiteral("ThinkPad X1") },
        { QStringLiteral("lastInputSeconds"), qint64(12) },
    };
    EXPECT_EQ(AnyCodable(beacon.params), AnyCodable(expected));

    deps.facts.primaryIPv4 = [] { return std::optional<QString>(); };
    deps.facts.lastInputSeconds = [] { return std::optional<qint64>(); };
    deps.facts.modelIdentifier = [] { return std::optional<QString>(); };
    deps.mode = [] { return QStringLiteral("unconfigured"); };
    PresenceReporter bare(deps);
    const auto unknown = bare.compose(QStringLiteral("launch"));
    EXPECT_EQ(unknown.text,
        QStringLiteral("Node: Studio (ip-unknown) \u00b7 app 1.4.0 (1402) \u00b7 last input unknown \u00b7 mode "
                       "unconfigured \u00b7 reason launch"));
    EXPECT_EQ(unknown.params.count(QStringLiteral("lastInputSeconds")), 0u);
    EXPECT_EQ(unknown.params.count(QStringLiteral("modelIdentifier")), 0u);
    EXPECT_EQ(unknown.params.at(QStringLiteral("ip")), AnyCodable(QStringLiteral("ip-unknown")));
}

TEST(PresenceReporter, VersionAndPlatformStrings)
{
    EXPECT_EQ(PresenceFacts::versionString(std::nullopt, QString()), QStringLiteral("dev"));
    EXPECT_EQ(PresenceFacts::versionString(QStringLiteral("1.4.0"), QStringLiteral("1.4.0")), QStringLiteral("1.4.0"));
    EXPECT_EQ(PresenceFacts::versionString(QStringLiteral("1.4.0"), QStringLiteral("  \n")), QStringLiteral("1.4.0"));
    EXPECT_EQ(PresenceFacts::versionString(QStringLiteral("1.4.0"), QStringLiteral("1402\n")),
        QStringLiteral("1.4.0 (1402)"));
    EXPECT_EQ(PresenceFacts::platformFor(QStringLiteral("6.1.0-13-amd64")), QStringLiteral("linux 6.1.0"));
    EXPECT_EQ(PresenceFacts::platformFor(QStringLiteral("5.15")), QStringLiteral("linux 5.15.0"));
    EXPECT_TRUE(PresenceFacts::live().platform().startsWith(QStringLiteral("linux ")));
}

TEST(PresenceReporter, LaunchThenPeriodicBeaconsAndFailuresAreDropped)
{
    QList<SentBeacon> sent;
    bool fail = false;
    PresenceReporter::Dependencies deps;
    deps.facts = fixedFacts();
    deps.mode = [] { return QStringLiteral("remote"); };
    deps.instanceId = [] { return QStringLiteral("inst-2"); };
    deps.interval = std::chrono::milliseconds(5);
    deps.send = [&](QString text, AnyCodable::Object params) -> QCoro::Task<void> {
        sent.append({ text, params });
        if (fail)
            throw ControlChannelError::badResponse(QStringLiteral("no gateway"));
        co_return;
    };
    PresenceReporter reporter(deps);
    reporter.start();
    reporter.start();
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_EQ(sent.first().params.at(QStringLiteral("reason")), AnyCodable(QStringLiteral("launch")));
    ASSERT_TRUE(waitUntil([&] { return sent.size() >= 3; }));
    int launches = 0;
    for (const auto &beacon : sent)
        launches += beacon.params.at(QStringLiteral("reason")) == AnyCodable(QStringLiteral("launch"));
    EXPECT_EQ(launches, 1);
    EXPECT_EQ(sent.at(1).params.at(QStringLiteral("reason")), AnyCodable(QStringLiteral("periodic")));

    // A stop during the wait is followed by at most one more beacon, at once.
    const auto beforeStop = sent.size();
    reporter.stop();
    EXPECT_LE(sent.size(), beforeStop + 1);
    EXPECT_FALSE(reporter.isRunning());

    fail = true;
    reporter.sendImmediate(QStringLiteral("connect"));
    EXPECT_EQ(sent.last().params.at(QStringLiteral("reason")), AnyCodable(QStringLiteral("connect")));
    fail = false;
    reporter.start();
    EXPECT_EQ(sent.last().params.at(QStringLiteral("reason")), AnyCodable(QStringLiteral("launch")));
    reporter.stop();
}

TEST(PresenceReporter, BeaconsReachTheGatewaysPresenceList)
{
    Loopback loop;
    ASSERT_TRUE(loop.gateway);
    PresenceReporter::Dependencies deps;
    deps.facts = fixedFacts();
    deps.mode = [] { return QStringLiteral("local"); };
    deps.instanceId = [] { return QStringLiteral("inst-3"); };
    deps.send = [&loop](QString text, AnyCodable::Object params) {
        return loop.channel->sendSystemEvent(std::move(text), std::move(params));
    };
    PresenceReporter reporter(deps);
    reporter.sendImmediate(QStringLiteral("connect"));
    ASSERT_TRUE(waitUntil([&] { return loop.gateway->state().presence.count(QStringLiteral("inst-3")) == 1; }));
    const auto &entry = loop.gateway->state().presence.at(QStringLiteral("inst-3"));
    EXPECT_EQ(entry.at(QStringLiteral("host")), AnyCodable(QStringLiteral("Studio")));
    EXPECT_EQ(entry.at(QStringLiteral("reason")), AnyCodable(QStringLiteral("connect")));
    EXPECT_TRUE(entry.at(QStringLiteral("text")).asString().startsWith(QStringLiteral("Node: Studio")));
}
