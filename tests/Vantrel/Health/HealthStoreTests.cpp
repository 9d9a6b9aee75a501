// The health store against a scripted "health" call, and once over the development gateway.
#include "DevGateway.h"
#include "Vantrel/Connection/ControlChannel.h"
#include "Vantrel/Connection/ControlChannelError.h"
#include "Vantrel/Connection/GatewayConnection.h"
#include "Vantrel/Health/HealthStore.h"

#include "ReleaseGate.h"

#include "../Support/LoopbackGatewayConnection.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QTimeZone>

using namespace vantrel;
using vantrel::test::runVoidTask;

namespace {

QByteArray report(const char *channels, const char *extra = "")
{
    return QByteArray(R"({"ts":1,"durationMs":2,"channels":)") + channels + extra
        + R"(,"sessions":{"path":"/s","count":0,"recent":[]}})";
}

// A "health" call that answers what the test scripts, optionally held until released.
struct ScriptedHealth
{
    std::optional<QByteArray> answer;
    QString failure;
    bool hold = false;
    int calls = 0;
    std::optional<double> lastTimeout;
    test::ReleaseGate gate;

    HealthStore::Dependencies deps()
    {
        HealthStore::Dependencies d;
        d.health = [this](double timeout) -> QCoro::Task<QByteArray> {
            ++calls;
            lastTimeout = timeout;
            if (hold)
                co_await gate.wait();
            if (!answer)
                throw ControlChannelError::badResponse(failure);
            QByteArray bytes = *answer;
            co_return bytes;
        };
        d.now = [] { return QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), QTimeZone::utc()); };
        d.gatewayPort = [] { return 18789; };
        return d;
    }
    void release() { gate.release(); }
};

struct StoreRig
{
    ScriptedHealth script;
    std::unique_ptr<HealthStore> store;
    StoreRig() { store = std::make_unique<HealthStore>(script.deps()); }
    void succeed(const QByteArray &bytes, bool onDemand = true)
    {
        script.answer = bytes;
        runVoidTask(store->refresh(onDemand));
    }
    void fail(const QString &text, bool onDemand = true)
    {
        script.answer.reset();
        script.failure = text;
        runVoidTask(store->refresh(onDemand));
    }
};

} // namespace

TEST(HealthStore, StatesAndSummariesFromReports)
{
    const struct
    {
        const char *name;
        QByteArray payload;
        HealthState state;
        QString summary;
    } cases[] = {
        { "no channel reports its link", report(R"({"a":{"configured":true}})"), HealthState::pending(),
            QStringLiteral("Health check pending") },
        { "linked, probe fine", report(R"({"a":{"linked":true,"authAgeMs":300000,"probe":{"ok":true}}})"),
            HealthState::ok(), QStringLiteral("linked \u00b7 auth 5m") },
        { "linked, probe without ok", report(R"({"a":{"linked":true,"probe":{}}})"), HealthState::ok(),
            QStringLiteral("linked \u00b7 auth unknown") },
        { "linked, probe failed with status",
            report(
                R"({"a":{"linked":true,"authAgeMs":7200000,"probe":{"ok":false,"status":401,"error":"bad token","elapsedMs":1234.9}}})"),
            HealthState::degraded(QStringLiteral("bad token (status 401, 1234ms)")),
            QStringLiteral("linked \u00b7 auth 2h \u00b7 probe degraded \u00b7 status 401") },
        { "linked, probe failed without status", report(R"({"a":{"linked":true,"probe":{"ok":false}}})"),
            HealthState::degraded(QStringLiteral("health probe failed (status unknown)")),
            QStringLiteral("linked \u00b7 auth unknown \u00b7 probe degraded") },
        { "not linked, nothing else usable", report(R"({"a":{"linked":false}})"), HealthState::notConfigured(),
            QStringLiteral("Not linked \u2014 run vantrel login") },
        { "not linked, a usable other channel",
            report(R"({"a":{"linked":false},"b":{"configured":true,"probe":{"ok":false}},"c":{"configured":true}})",
                R"(,"channelOrder":["a","b","c"])"),
            HealthState::degraded(QStringLiteral("Not linked")),
            QStringLiteral("C ok \u00b7 Not linked \u2014 run vantrel login") },
        { "labels win over capitalised ids",
            report(R"({"wa":{"linked":false},"my-bot":{"configured":true}})",
                R"(,"channelOrder":["wa","my-bot"],"channelLabels":{"x":"X"})"),
            HealthState::degraded(QStringLiteral("Not linked")),
            QStringLiteral("My-Bot ok \u00b7 Not linked \u2014 run vantrel login") },
        { "a linked channel later in the order wins",
            report(R"({"a":{"linked":false},"b":{"linked":true,"authAgeMs":0}})", R"(,"channelOrder":["x","a","b"])"),
            HealthState::ok(), QStringLiteral("linked \u00b7 auth just now") },
        { "an infinite-looking auth age", report(R"({"a":{"linked":true,"authAgeMs":1e308}})"), HealthState::ok(),
            QString() },
    };
    for (const auto &c : cases) {
        StoreRig rig;
        rig.succeed(c.payload);
        EXPECT_EQ(rig.store->state(), c.state) << c.name;
        if (!c.summary.isEmpty()) {
            EXPECT_EQ(rig.store->summaryLine(), c.summary) << c.name;
        }
        EXPECT_FALSE(rig.store->detailLine().has_value()) << c.name;
    }
}

TEST(HealthStore, ProbeFailureTexts)
{
    using Probe = HealthSnapshot::ChannelSummary::Probe;
    const auto probe = [](std::optional<QString> error, std::optional<qint64> status, std::optional<double> elapsed) {
        Probe p;
        p.ok = false;
        p.error = std::move(error);
        p.status = status;
        p.elapsedMs = elapsed;
        return p;
    };
    const struct
    {
        Probe probe;
        QString text;
    } cases[] = {
        { probe(QStringLiteral("Request TIMEOUT"), 500, std::nullopt), QStringLiteral("Health check timed out") },
        { probe(QStringLiteral("socket hang up"), std::nullopt, 99.9),
            QStringLiteral("Health check timed out (99ms)") },
        { probe(QStringLiteral("bad token"), 401, 1234.9), QStringLiteral("bad token (status 401, 1234ms)") },
        { probe(QString(), 502, std::nullopt), QStringLiteral("health probe failed (status 502)") },
        { probe(std::nullopt, std::nullopt, std::nullopt), QStringLiteral("health probe failed (status unknown)") },
        { probe(std::nullopt, std::nullopt, 10), QStringLiteral("health probe failed (status unknown, 10ms)") },
        { probe(std::nullopt, 500, 1e300),
            QStringLiteral("health probe failed (status 500, ") + QString::number(1e300, 'f', 0)
                + QStringLiteral("ms)") },
        { probe(std::nullopt, 500, std::numeric_limits<double>::infinity()),
            QStringLiteral("health probe failed (status 500, unknownms)") },
    };
    for (const auto &c : cases)
        EXPECT_EQ(HealthStore::describeProbeFailure(c.probe), c.text);
}

TEST(HealthStore, FailuresDetailsAndDegradedSummaries)
{
    StoreRig rig;
    EXPECT_EQ(rig.store->state(), HealthState::pending());
    EXPECT_EQ(rig.store->summaryLine(), QStringLiteral("Health check pending"));

    rig.fail(QStringLiteral("connect ECONNREFUSED: Connection Refused (timeout)"));
    EXPECT_EQ(rig.store->state(),
        HealthState::degraded(QStringLiteral("connect ECONNREFUSED: Connection Refused (timeout)")));
    EXPECT_EQ(rig.store->summaryLine(),
        QStringLiteral("Health check failed: connect ECONNREFUSED: Connection Refused (timeout)"));
    EXPECT_EQ(rig.store->detailLine(),
        QStringLiteral("The gateway control port (127.0.0.1:18789) isn\u2019t listening \u2014 restart Vantrel to "
                       "bring it back."));
    EXPECT_EQ(rig.store->degradedSummary(), rig.store->lastError());

    rig.fail(QStringLiteral("Request Timeout after 15000 ms"));
    EXPECT_EQ(rig.store->detailLine(),
        QStringLiteral("Timed out waiting for the control server; the gateway may be crashed or still starting."));
    rig.fail(QStringLiteral("gateway said no"));
    EXPECT_EQ(rig.store->detailLine(), QStringLiteral("gateway said no"));

    rig.succeed("not json at all");
    EXPECT_EQ(rig.store->lastError(), QStringLiteral("health output not JSON"));
    EXPECT_FALSE(rig.store->snapshot().has_value());
}

TEST(HealthStore, PeriodicFailuresKeepTheReportOnDemandOnesDropIt)
{
    StoreRig rig;
    rig.succeed(report(R"({"a":{"linked":true}})"));
    const auto success = rig.store->lastSuccess();
    ASSERT_TRUE(success);
    EXPECT_EQ(rig.script.lastTimeout, 15.0);

    rig.fail(QStringLiteral("down"), false);
    EXPECT_TRUE(rig.store->snapshot().has_value());
    EXPECT_EQ(rig.store->lastSuccess(), success);
    EXPECT_EQ(rig.store->state(), HealthState::degraded(QStringLiteral("down")));

    rig.fail(QStringLiteral("down"), true);
    EXPECT_FALSE(rig.store->snapshot().has_value());
    EXPECT_EQ(rig.store->lastSuccess(), success);

    rig.succeed(report(R"({"a":{"linked":true}})"));
    EXPECT_FALSE(rig.store->lastError().has_value());
    EXPECT_EQ(rig.store->state(), HealthState::ok());
}

TEST(HealthStore, EmptyErrorTextAndObjectObject)
{
    StoreRig rig;
    rig.succeed(report(R"({"a":{"linked":true}})"));
    rig.fail(QString(), false);
    // An empty failure text: the state follows the report, the summary still says it failed.
    EXPECT_EQ(rig.store->state(), HealthState::ok());
    EXPECT_EQ(rig.store->summaryLine(), QStringLiteral("Health check failed: "));
    EXPECT_FALSE(rig.store->detailLine().has_value());
    EXPECT_FALSE(rig.store->degradedSummary().has_value());

    rig.fail(QStringLiteral("[object Object]"), false);
    EXPECT_EQ(rig.store->degradedSummary(), QStringLiteral("[object Object]"));
    rig.fail(QStringLiteral("[object Object]"), true);
    EXPECT_EQ(rig.store->degradedSummary(), QStringLiteral("[object Object]"));

    StoreRig unlinked;
    unlinked.succeed(report(R"({"a":{"linked":false}})"));
    unlinked.fail(QStringLiteral("  "), false);
    EXPECT_EQ(unlinked.store->degradedSummary(), QStringLiteral("Not linked \u2014 run vantrel login"));
}

TEST(HealthStore, ARefreshWhileOneIsOutReturnsAtOnce)
{
    StoreRig rig;
    rig.script.hold = true;
    rig.script.answer = report(R"({"a":{"linked":true}})");
    int changes = 0;
    QObject::connect(rig.store.get(), &HealthStore::changed, rig.store.get(), [&] { ++changes; });
    auto first = rig.store->refresh(true);
    EXPECT_TRUE(rig.store->isRefreshing());
    EXPECT_EQ(rig.store->summaryLine(), QStringLiteral("Health check running\u2026"));
    EXPECT_TRUE(runVoidTask(rig.store->refresh(true)));
    EXPECT_EQ(rig.script.calls, 1);
    rig.script.release();
    EXPECT_TRUE(runVoidTask(std::move(first)));
    EXPECT_FALSE(rig.store->isRefreshing());
    EXPECT_EQ(rig.store->state(), HealthState::ok());
    EXPECT_EQ(changes, 2);
}

TEST(HealthStore, ThePollingLoopRunsOnlyWhenSwitchedOn)
{
    ScriptedHealth script;
    script.answer = report(R"({"a":{"linked":true}})");
    {
        HealthStore quiet(script.deps());
        vantrel::test::runPastArmedTimers({ &quiet });
        EXPECT_EQ(script.calls, 0);
    }
    HealthStore::Dependencies deps = script.deps();
    deps.pollingLoop = true;
    deps.refreshInterval = std::chrono::milliseconds(5);
    HealthStore polling(deps);
    EXPECT_TRUE(vantrel::test::waitUntil([&] { return script.calls >= 3; }));
}

TEST(HealthStore, OverTheDevelopmentGateway)
{
    const QString token = QStringLiteral("health-token");
    std::unique_ptr<devgateway::DevGateway> gateway(devgateway::DevGateway::start(0, token, QString()));
    ASSERT_TRUE(gateway);
    auto connection = test::loopbackConnection(GatewayEndpointConfig { gateway->url(), token, std::nullopt });
    ControlChannel::Dependencies channelDeps;
    channelDeps.connection = connection.get();
    channelDeps.connectionMode = [] { return ConnectionMode::local; };
    ControlChannel channel(channelDeps);

    HealthStore::Dependencies deps;
    deps.health = [&channel](double seconds) { return channel.health(seconds); };
    HealthStore store(deps);
    // Nothing linked or configured yet.
    EXPECT_TRUE(runVoidTask(store.refresh(true)));
    EXPECT_EQ(store.state(), HealthState::notConfigured());
    EXPECT_EQ(store.summaryLine(), QStringLiteral("Not linked \u2014 run vantrel login"));
    // WhatsApp linked, as its channel status says.
    gateway->state().whatsappLinked = true;
    EXPECT_TRUE(runVoidTask(store.refresh(true)));
    EXPECT_EQ(store.state(), HealthState::ok());
    EXPECT_EQ(store.summaryLine(), QStringLiteral("linked \u00b7 auth 3h"));

    // The gateway reports the linked channel's probe failing.
    protocol::AnyCodable::Object channels;
    channels[QStringLiteral("whatsapp")] = protocol::AnyCodable(protocol::AnyCodable::Object {
        { QStringLiteral("configured"), true }, { QStringLiteral("linked"), true },
        { QStringLiteral("probe"),
            protocol::AnyCodable::Object { { QStringLiteral("ok"), false }, { QStringLiteral("status"), qint64(503) },
                { QStringLiteral("error"), QStringLiteral("upstream down") } } } });
    gateway->state().healthChannels = channels;
    gateway->state().healthChannelOrder = { QStringLiteral("whatsapp") };
    EXPECT_TRUE(runVoidTask(store.refresh(false)));
    EXPECT_EQ(store.state(), HealthState::degraded(QStringLiteral("upstream down (status 503)")));

    // An answer that is no report.
    gateway->state().healthAnswer = protocol::AnyCodable(QStringLiteral("<html>oops</html>"));
    EXPECT_TRUE(runVoidTask(store.refresh(false)));
    EXPECT_EQ(store.lastError(), QStringLiteral("health output not JSON"));
    EXPECT_TRUE(store.snapshot().has_value());
    runVoidTask(connection->shutdown());
}
