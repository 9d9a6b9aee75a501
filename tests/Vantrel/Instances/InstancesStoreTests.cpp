// The instances store against scripted gateway calls, and once over the development gateway.
#include "DevGateway.h"
#include "Vantrel/Connection/ControlChannel.h"
#include "Vantrel/Connection/ControlChannelError.h"
#include "Vantrel/Connection/GatewayConnection.h"
#include "Vantrel/Connection/PresenceBeacon.h"
#include "Vantrel/Instances/InstancesStore.h"
#include "VantrelProtocol/Json.h"

#include "../Support/LoopbackGatewayConnection.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace InstancesStoreTests {

using namespace vantrel;
using protocol::AnyCodable;
using protocol::PresenceEntry;
using vantrel::test::runVoidTask;
using vantrel::test::waitUntil;

namespace {

const QByteArray healthReport = R"({"ts":1500,"durationMs":2,"channels":{"wa":{"linked":true}},
    "channelLabels":{"wa":"WhatsApp"},"sessions":{"path":"/s","count":0,"recent":[]}})";

struct Beacons final : PresenceBeacon
{
    void sendImmediate(const QString &reason) override { reasons.append(reason); }
    QStringList reasons;
};

// Scripted "system-presence" and "health" answers; a missing answer fails the call.
struct Rig
{
    std::optional<QByteArray> presence;
    std::optional<QByteArray> health = healthReport;
    int presenceCalls = 0;
    Beacons beacons;
    QStringList notices;
    std::unique_ptr<InstancesStore> store;

    explicit Rig(GatewayConnection *connection = nullptr)
    {
        InstancesStore::Dependencies deps;
        deps.connection = connection;
        deps.request = [this](QString) -> QCoro::Task<QByteArray> {
            ++presenceCalls;
            if (!presence)
                throw ControlChannelError::badResponse(QStringLiteral("gateway unreachable"));
            QByteArray bytes = *presence;
            co_return bytes;
        };
        deps.health = [this](double) -> QCoro::Task<QByteArray> {
            if (!health)
                throw ControlChannelError::badResponse(QStringLiteral("health timeout"));
            QByteArray bytes = *health;
            co_return bytes;
        };
        deps.beacon = &beacons;
        deps.notify = [this](const QString &title, const QString &body) {
            notices.append(title + QStringLiteral(": ") + body);
        };
        deps.facts.hostName = [] { return QStringLiteral("Studio"); };
        deps.facts.primaryIPv4 = [] { return std::optional<QString>(QStringLiteral("192.168.1.20")); };
        deps.facts.modelIdentifier = [] { return std::optional<QString>(); };
        deps.facts.lastInputSeconds = [] { return std::optional<qint64>(3); };
        deps.facts.platform = [] { return QStringLiteral("linux 6.1.0"); };
        deps.facts.shortVersion = [] { return std::optional<QString>(QStringLiteral("1.4.0")); };
        deps.facts.build = [] { return QString(); };
        deps.nowMs = [] { return 1700000000000.5; };
        deps.interval = std::chrono::milliseconds(20);
        store = std::make_unique<InstancesStore>(deps);
    }
    QStringList ids() const
    {
        QStringList list;
        for (const auto &info : store->instances())
            list << info.id;
        return list;
    }
};

PresenceEntry entry(qint64 ts, std::optional<QString> id = std::nullopt, std::optional<QString> host = std::nullopt)
{
    PresenceEntry e;
    e.ts = ts;
    e.instanceid = std::move(id);
    e.host = std::move(host);
    return e;
}

AnyCodable presencePayload(const QList<PresenceEntry> &entries)
{
    AnyCodable::Array list;
    for (const auto &e : entries)
        list.push_back(e.toJson());
    return AnyCodable(AnyCodable::Object { { QStringLiteral("presence"), list } });
}

} // namespace

TEST(InstancesStore, Normalisation)
{
    PresenceEntry onlyTs = entry(42);
    PresenceEntry both = entry(1, QStringLiteral("inst"), QStringLiteral("host"));
    PresenceEntry hostAndIp = entry(2, std::nullopt, QStringLiteral("host"));
    hostAndIp.ip = QStringLiteral("10.0.0.1");
    PresenceEntry ipOnly = entry(3);
    ipOnly.ip = QStringLiteral("10.0.0.2");
    PresenceEntry textOnly = entry(4);
    textOnly.text = QString();
    const auto records = InstancesStore::normalizePresence({ onlyTs, both, hostAndIp, ipOnly, textOnly });
    ASSERT_EQ(records.size(), 5);
    EXPECT_EQ(records[0].id, QStringLiteral("entry-42"));
    EXPECT_EQ(records[0].text, QStringLiteral("Unnamed node"));
    EXPECT_EQ(records[0].ts, 42.0);
    EXPECT_EQ(records[1].id, QStringLiteral("inst"));
    EXPECT_EQ(records[2].id, QStringLiteral("host"));
    EXPECT_EQ(records[3].id, QStringLiteral("10.0.0.2"));
    EXPECT_EQ(records[4].id, QString());
}

TEST(InstancesStore, FetchOutcomes)
{
    const QString fallbackText = QStringLiteral("Local node: Studio (192.168.1.20) \u00b7 app 1.4.0");
    const struct
    {
        const char *name;
        std::optional<QByteArray> body;
        QStringList ids;
        std::optional<QString> status;
        QString localReason;
    } cases[] = {
        { "entries", R"([{"ts":5,"instanceId":"a"},{"ts":6,"host":"b"}])", { QStringLiteral("a"), QStringLiteral("b") },
            std::nullopt, {} },
        { "empty body", QByteArray(), { QStringLiteral("health-1500.0"), QStringLiteral("local-Studio") },
            QStringLiteral("Presence unavailable (no payload); showing health probe + local fallback."),
            QStringLiteral("no presence payload") },
        { "empty list", "[]", { QStringLiteral("health-1500.0"), QStringLiteral("local-Studio") },
            QStringLiteral("Presence unavailable (empty list); showing health probe + local fallback."),
            QStringLiteral("no presence entries") },
        { "an object", R"({"presence":[]})", { QStringLiteral("health-1500.0"), QStringLiteral("local-Studio") },
            QStringLiteral("Presence unavailable (decode failed); showing health probe + local fallback."),
            QStringLiteral("presence decode failed") },
        { "a bad entry", R"([{"ts":5},{"host":"no ts"}])",
            { QStringLiteral("health-1500.0"), QStringLiteral("local-Studio") },
            QStringLiteral("Presence unavailable (decode failed); showing health probe + local fallback."),
            QStringLiteral("presence decode failed") },
        { "a failed request", std::nullopt, { QStringLiteral("health-1500.0"), QStringLiteral("local-Studio") },
            QStringLiteral("Presence unavailable (decode failed); showing health probe + local fallback."),
            QStringLiteral("presence decode failed") },
    };
    for (const auto &c : cases) {
        Rig rig;
        rig.presence = c.body;
        EXPECT_TRUE(runVoidTask(rig.store->refresh())) << c.name;
        EXPECT_EQ(rig.ids(), c.ids) << c.name;
        EXPECT_EQ(rig.store->statusMessage(), c.status) << c.name;
        EXPECT_FALSE(rig.store->isLoading()) << c.name;
        EXPECT_FALSE(rig.store->lastError().has_value()) << c.name;
        EXPECT_EQ(rig.beacons.reasons, QStringList({ QStringLiteral("instances-refresh") })) << c.name;
        if (!c.localReason.isEmpty()) {
            const InstanceInfo &gateway = rig.store->instances().first();
            EXPECT_EQ(gateway.host, QStringLiteral("gateway (health)"));
            EXPECT_EQ(gateway.text, QStringLiteral("Health ok \u00b7 WhatsApp linked=true"));
            EXPECT_EQ(gateway.mode, QStringLiteral("health"));
            const InstanceInfo &local = rig.store->instances().last();
            EXPECT_EQ(local.reason, c.localReason) << c.name;
            EXPECT_EQ(local.text, fallbackText);
            EXPECT_EQ(local.mode, QStringLiteral("local"));
            EXPECT_EQ(local.ts, 1700000000000.5);
            EXPECT_EQ(local.lastInputSeconds, 3);
        }
    }
}

TEST(InstancesStore, ProbeVariants)
{
    Rig failing;
    failing.presence = QByteArray("[]");
    failing.health.reset();
    runVoidTask(failing.store->refresh());
    EXPECT_EQ(failing.ids(), QStringList({ QStringLiteral("local-Studio") }));
    EXPECT_EQ(failing.store->statusMessage(),
        QStringLiteral("Presence unavailable (empty list), health probe failed: health timeout"));

    Rig garbled;
    garbled.presence = QByteArray("[]");
    garbled.health = QByteArray("nope");
    runVoidTask(garbled.store->refresh());
    EXPECT_EQ(garbled.ids(), QStringList({ QStringLiteral("local-Studio") }));
    EXPECT_EQ(garbled.store->statusMessage(),
        QStringLiteral("Presence list was empty; showing local fallback + health probe."));

    // Two fallbacks in a row: one gateway record, one local one.
    Rig twice;
    twice.presence = QByteArray();
    twice.health = R"({"ts":7,"durationMs":0,"channels":{"my-chan":{"linked":false}},
        "sessions":{"path":"/s","count":0,"recent":[]}})";
    runVoidTask(twice.store->refresh());
    runVoidTask(twice.store->refresh());
    EXPECT_EQ(twice.ids(), QStringList({ QStringLiteral("health-7.0"), QStringLiteral("local-Studio") }));
    EXPECT_EQ(twice.store->instances().first().text, QStringLiteral("Health ok \u00b7 My-Chan linked=false"));
}

TEST(InstancesStore, PushedListsAndNodeLogins)
{
    Rig rig;
    PresenceEntry login = entry(100, QStringLiteral("n1"), QStringLiteral("  Pixel  "));
    login.reason = QStringLiteral(" node-connected ");
    login.mode = QStringLiteral("remote");
    rig.store->handlePresenceEventPayload(presencePayload({ login }));
    EXPECT_EQ(rig.notices, QStringList({ QStringLiteral("Node connected: Pixel") }));
    rig.store->handlePresenceEventPayload(presencePayload({ login }));
    EXPECT_EQ(rig.notices.size(), 1);
    login.ts = 200;
    rig.store->handlePresenceEventPayload(presencePayload({ login }));
    EXPECT_EQ(rig.notices.size(), 2);

    PresenceEntry local = entry(300, QStringLiteral("n2"), QStringLiteral("desk"));
    local.reason = QStringLiteral("node-connected");
    local.mode = QStringLiteral("LOCAL");
    PresenceEntry blankHost = entry(300, QStringLiteral("n3"), QStringLiteral("   "));
    blankHost.reason = QStringLiteral("node-connected");
    PresenceEntry never = entry(0, QStringLiteral("n4"));
    never.reason = QStringLiteral("node-connected");
    rig.store->handlePresenceEventPayload(presencePayload({ local, blankHost, never }));
    EXPECT_EQ(rig.notices.last(), QStringLiteral("Node connected: n3"));
    EXPECT_EQ(rig.notices.size(), 3);

    // A payload without the list keeps what is shown and says why.
    rig.store->handlePresenceEventPayload(AnyCodable(AnyCodable::Object {}));
    EXPECT_TRUE(rig.store->lastError().has_value());
    EXPECT_EQ(rig.store->instances().size(), 3);
    rig.store->handlePresenceEventPayload(presencePayload({}));
    EXPECT_TRUE(rig.store->instances().isEmpty());
    EXPECT_FALSE(rig.store->lastError().has_value());
}

TEST(InstancesStore, StartsAndStopsAreCounted)
{
    // Pushes come from a connection nobody connects.
    auto connection = test::loopbackConnection(GatewayEndpointConfig { test::refusedUrl(), QString(), std::nullopt });
    Rig rig(connection.get());
    rig.presence = R"([{"ts":5,"instanceId":"a"}])";
    rig.store->stop();
    EXPECT_FALSE(rig.store->isRunning());
    rig.store->start();
    EXPECT_EQ(rig.presenceCalls, 1); // the first fetch at once
    rig.store->start();
    EXPECT_EQ(rig.presenceCalls, 1);
    rig.store->stop();
    EXPECT_TRUE(rig.store->isRunning());
    ASSERT_TRUE(waitUntil([&] { return rig.presenceCalls >= 2; }));
    rig.store->stop();
    EXPECT_FALSE(rig.store->isRunning());
    vantrel::test::runPastArmedTimers();
    const int calls = rig.presenceCalls;
    vantrel::test::runPastArmedTimers();
    EXPECT_EQ(rig.presenceCalls, calls);

    InstancesStore::Dependencies preview;
    preview.isPreview = true;
    InstancesStore design(preview);
    design.start();
    EXPECT_FALSE(design.isRunning());
    design.stop();
}

TEST(InstancesStore, Snippets)
{
    EXPECT_EQ(InstancesStore::snippet(std::nullopt, 256), QStringLiteral("<none>"));
    EXPECT_EQ(InstancesStore::snippet(QByteArray(), 256), QStringLiteral("<empty>"));
    EXPECT_EQ(InstancesStore::snippet(QByteArray("a\nb"), 256), QStringLiteral("a b"));
    EXPECT_EQ(InstancesStore::snippet(QByteArray(300, '\xff'), 256), QStringLiteral("<300 bytes non-utf8>"));
    // A character cut at the limit counts as not UTF-8.
    EXPECT_EQ(InstancesStore::snippet(QByteArray("ab\xc3\xa9"), 3), QStringLiteral("<4 bytes non-utf8>"));
    EXPECT_EQ(InstancesStore::snippet(QByteArray(1000, 'x'), 256).size(), 256);
}

TEST(InstancesStore, OverTheDevelopmentGateway)
{
    const QString token = QStringLiteral("instances-token");
    std::unique_ptr<devgateway::DevGateway> gateway(devgateway::DevGateway::start(0, token, QString()));
    ASSERT_TRUE(gateway);
    gateway->state().whatsappLinked = true;
    auto connection = test::loopbackConnection(GatewayEndpointConfig { gateway->url(), token, std::nullopt });
    ControlChannel::Dependencies channelDeps;
    channelDeps.connection = connection.get();
    channelDeps.connectionMode = [] { return ConnectionMode::local; };
    ControlChannel channel(channelDeps);

    InstancesStore::Dependencies deps;
    deps.connection = connection.get();
    deps.request = [&channel](QString method) { return channel.request(std::move(method)); };
    deps.health = [&channel](double seconds) { return channel.health(seconds); };
    Beacons beacons;
    deps.beacon = &beacons;
    QStringList notices;
    deps.notify = [&notices](const QString &, const QString &body) { notices.append(body); };
    deps.interval = std::chrono::hours(1);
    InstancesStore store(deps);

    // Nothing listed yet: the local stand-in and the gateway's health.
    store.start();
    ASSERT_TRUE(waitUntil([&] { return !store.isLoading() && store.instances().size() == 2; }));
    EXPECT_EQ(store.instances().first().text, QStringLiteral("Health ok \u00b7 WhatsApp linked=true"));

    // A beacon makes the gateway push its list.
    runVoidTask(channel.sendSystemEvent(QStringLiteral("Node: test"),
        { { QStringLiteral("instanceId"), QStringLiteral("me") }, { QStringLiteral("host"), QStringLiteral("here") },
            { QStringLiteral("reason"), QStringLiteral("launch") } }));
    ASSERT_TRUE(waitUntil(
        [&] { return store.instances().size() == 1 && store.instances().first().id == QLatin1String("me"); }));
    EXPECT_FALSE(store.statusMessage().has_value());

    // A node logs in: listed, and announced once.
    devgateway::pushPresence(gateway->state(),
        { { QStringLiteral("instanceId"), QStringLiteral("phone") },
            { QStringLiteral("host"), QStringLiteral("Pixel") }, { QStringLiteral("mode"), QStringLiteral("remote") },
            { QStringLiteral("reason"), QStringLiteral("node-connected") }, { QStringLiteral("ts"), qint64(1234) } });
    ASSERT_TRUE(waitUntil([&] { return store.instances().size() == 2; }));
    EXPECT_EQ(notices, QStringList({ QStringLiteral("Pixel") }));

    // Scripted answers of "system-presence".
    gateway->state().presenceAnswer = AnyCodable(AnyCodable::Object {});
    runVoidTask(store.refresh());
    EXPECT_EQ(store.instances().last().reason, QStringLiteral("presence decode failed"));
    gateway->state().presenceAnswer = AnyCodable();
    runVoidTask(store.refresh());
    EXPECT_EQ(store.instances().last().reason, QStringLiteral("no presence payload"));
    gateway->state().presenceAnswer.reset();
    runVoidTask(store.refresh());
    EXPECT_EQ(store.instances().size(), 2);
    EXPECT_FALSE(store.statusMessage().has_value());

    // Reopening (a second start after a stop) re-applies the hello snapshot's list without a
    // second notice.
    store.stop();
    store.start();
    vantrel::test::runPastArmedTimers();
    EXPECT_EQ(notices.size(), 1);
    store.stop();
    runVoidTask(connection->shutdown());
}

} // namespace InstancesStoreTests
