// The model with fake browsers and resolvers, for states a daemon will not produce on cue
// (waiting, failure, a resolver that never answers), and with fake fallback searches.

#include "FakeDnsServices.h"
#include "TestSupport.h"

#include "VantrelKit/Discovery/GatewayDiscoveryStatusText.h"

#include <QPointer>

#include <gtest/gtest.h>

using namespace vantrel;

namespace {

struct Harness : test::FakeDnsServices
{
    std::chrono::steady_clock::time_point clock {};
    std::optional<QString> wideArea;

    GatewayDiscoveryOptions options()
    {
        GatewayDiscoveryOptions o = FakeDnsServices::options();
        o.clock = [this] { return clock; };
        o.wideAreaDomain = [this] { return wideArea; };
        o.slowLocalIdentity = [](const std::optional<QString> &) { return LocalIdentity {}; };
        return o;
    }
};

GatewayEndpoint service(const QString &name, const QString &interfaceName = QStringLiteral("lo"))
{
    GatewayEndpoint endpoint;
    endpoint.name = name;
    endpoint.type = QStringLiteral("_vantrel-gw._tcp");
    endpoint.domain = QStringLiteral("local.");
    endpoint.interfaceName = interfaceName;
    return endpoint;
}

} // namespace

TEST(GatewayDiscoveryModel, BrowsesResolvesAndStops)
{
    Harness h;
    GatewayDiscoveryModel model(h.options());
    EXPECT_EQ(model.statusText(), QStringLiteral("Idle"));
    model.start();
    model.start();
    ASSERT_EQ(h.browsers.size(), 1);
    EXPECT_EQ(h.browsers[0]->domain(), QStringLiteral("local."));
    h.browsers[0]->emitState({ DnsBrowserState::Kind::ready, {} });
    // One service seen on two interfaces: one row, one resolution.
    h.browsers[0]->emitResults({ service(QStringLiteral("Studio\\032Box")),
        service(QStringLiteral("Studio\\032Box"), QStringLiteral("eth0")) });
    ASSERT_TRUE(test::waitUntil([&] { return model.gateways().size() == 1; }));
    EXPECT_EQ(model.statusText(), QStringLiteral("Searching\u2026"));
    EXPECT_EQ(model.gateways()[0].displayName, QStringLiteral("Studio Box"));
    EXPECT_FALSE(model.gateways()[0].serviceHost);
    ASSERT_EQ(h.resolvers.size(), 1);
    h.resolvers[0]->emitResolved({ QStringLiteral("studio.local."), 18789,
        { { QStringLiteral("displayName"), QStringLiteral("Studio") },
            { QStringLiteral("sshPort"), QStringLiteral("2222") } } });
    ASSERT_TRUE(test::waitUntil([&] { return model.gateways().value(0).serviceHost.has_value(); }));
    const DiscoveredGateway gateway = model.gateways()[0];
    EXPECT_EQ(gateway.serviceHost, QStringLiteral("studio.local"));
    EXPECT_EQ(gateway.servicePort, 18789);
    EXPECT_EQ(gateway.sshPort, 2222);
    EXPECT_EQ(gateway.displayName, QStringLiteral("Studio"));
    EXPECT_EQ(gateway.stableID, QStringLiteral("_vantrel-gw._tcp|local.|Studio Box"));

    // Results that were already queued when stop() ran never reach the list.
    h.browsers[0]->emitResults({ service(QStringLiteral("Late")) });
    model.stop();
    test::runPastArmedTimers({ &model });
    QCoreApplication::processEvents();
    EXPECT_TRUE(model.gateways().isEmpty());
    EXPECT_EQ(model.statusText(), QStringLiteral("Stopped"));

    model.start();
    ASSERT_EQ(h.browsers.size(), 2);
    EXPECT_EQ(model.statusText(), QStringLiteral("Stopped"));
}

TEST(GatewayDiscoveryModel, WaitingAndFailedStates)
{
    Harness h;
    h.wideArea = QStringLiteral("example.com.");
    GatewayDiscoveryModel model(h.options());
    model.start();
    ASSERT_EQ(h.browsers.size(), 2);
    h.browsers[1]->emitState({ DnsBrowserState::Kind::waiting, QStringLiteral("no network") });
    ASSERT_TRUE(test::waitUntil([&] { return model.statusText() == QStringLiteral("Waiting: no network"); }));
    EXPECT_TRUE(model.isSearching());
    h.browsers[0]->emitState({ DnsBrowserState::Kind::failed, QStringLiteral("daemon gone") });
    ASSERT_TRUE(test::waitUntil([&] { return model.statusText() == QStringLiteral("Failed: daemon gone"); }));
    EXPECT_FALSE(model.isSearching());
    h.browsers[0]->emitState({ DnsBrowserState::Kind::failed, QStringLiteral("unknown (-65537)"), true });
    ASSERT_TRUE(test::waitUntil([&] { return model.statusText() == GatewayDiscoveryStatusText::daemonMissingText; }));
    EXPECT_FALSE(model.isSearching());
}

TEST(GatewayDiscoveryModel, FailedResolutionIsRetriedAtMostEveryTwoSeconds)
{
    Harness h;
    auto options = h.options();
    options.resolveRetryInterval = std::chrono::milliseconds(50);
    GatewayDiscoveryModel model(options);
    model.start();
    h.browsers[0]->emitResults({ service(QStringLiteral("Box")) });
    ASSERT_TRUE(test::waitUntil([&] { return h.resolvers.size() == 1; }));
    h.resolvers[0]->emitFailed(QStringLiteral("timed out"));
    // Browse updates inside the interval start no new resolution.
    ASSERT_TRUE(test::waitUntil([&] { return model.pendingResolutions() == 0; }));
    h.browsers[0]->emitResults({ service(QStringLiteral("Box")) });
    QCoreApplication::processEvents();
    EXPECT_EQ(h.resolvers.size(), 1);
    // Once the interval has passed, one retry follows without any browse update.
    h.clock += std::chrono::milliseconds(60);
    ASSERT_TRUE(test::waitUntil([&] { return h.resolvers.size() == 2; }));
    EXPECT_EQ(model.gateways().size(), 1);
}

TEST(GatewayDiscoveryModel, ResolverThatNeverAnswersKeepsTheRowWithoutHost)
{
    Harness h;
    GatewayDiscoveryModel model(h.options());
    model.start();
    h.browsers[0]->emitResults({ service(QStringLiteral("Quiet")) });
    ASSERT_TRUE(test::waitUntil([&] { return model.gateways().size() == 1; }));
    h.browsers[0]->emitResults({ service(QStringLiteral("Quiet")), service(QStringLiteral("Other")) });
    ASSERT_TRUE(test::waitUntil([&] { return model.gateways().size() == 2; }));
    EXPECT_EQ(h.resolvers.size(), 2); // one per gateway, never a second for the silent one
    EXPECT_EQ(model.pendingResolutions(), 2);
    model.stop();
    EXPECT_EQ(model.pendingResolutions(), 0);
}

TEST(GatewayDiscoveryModel, MergesFallbacksAndFiltersLocal)
{
    DiscoveredGateway browsed;
    browsed.displayName = QStringLiteral("Box");
    browsed.serviceHost = QStringLiteral("Box.Local");
    browsed.servicePort = 18789;
    browsed.stableID = QStringLiteral("b");
    DiscoveredGateway wide = browsed;
    wide.serviceHost = QStringLiteral("box.local");
    wide.stableID = QStringLiteral("w");
    DiscoveredGateway a, b;
    a.displayName = b.displayName = QStringLiteral("Same");
    a.stableID = QStringLiteral("1");
    b.stableID = QStringLiteral("2");
    const auto merged = GatewayDiscoveryModel::sortedDeduped({ browsed, b, a, wide });
    ASSERT_EQ(merged.size(), 3);
    EXPECT_EQ(merged[0].stableID, QStringLiteral("b"));
    EXPECT_EQ(merged[1].stableID, QStringLiteral("2"));
    EXPECT_EQ(merged[2].stableID, QStringLiteral("1"));

    Harness h;
    h.wideArea = QStringLiteral("example.com.");
    auto options = h.options();
    options.filterLocalGateways = true;
    options.localDisplayName = QStringLiteral("Mine");
    options.searches.wideArea = [](double) -> QCoro::Task<QList<WideAreaGatewayBeacon>> {
        co_return QList<WideAreaGatewayBeacon> { { QStringLiteral("Office"), QStringLiteral("Office"),
            QStringLiteral("gw.example.com"), 18789, {}, {}, {}, {}, {} } };
    };
    options.searches.tailscaleServe = [](double) -> QCoro::Task<QList<TailscaleServeGatewayBeacon>> {
        co_return QList<TailscaleServeGatewayBeacon> { { QStringLiteral("Mine"), QStringLiteral("mine.ts.net"),
                                                           QStringLiteral("mine.ts.net"), 443 },
            { QStringLiteral("Peer"), QStringLiteral("Peer.TS.net"), QStringLiteral("peer.ts.net"), 443 } };
    };
    GatewayDiscoveryModel model(options);
    model.start();
    EXPECT_TRUE(model.gateways().isEmpty()) << "the fallbacks run only when switched on or asked";
    model.refreshRemoteFallbackNow(5);
    ASSERT_TRUE(test::waitUntil([&] { return model.gateways().size() == 2; }));
    EXPECT_EQ(model.gateways()[0].stableID, QStringLiteral("wide-area|example.com.|Office"));
    EXPECT_EQ(model.gateways()[1].stableID, QStringLiteral("tailscale-serve|peer.ts.net"));
    EXPECT_EQ(model.gateways()[1].debugID, QStringLiteral("peer.ts.net:443"));
    model.stop();
    EXPECT_TRUE(model.gateways().isEmpty());
}

TEST(GatewayDiscoveryModel, ScheduledFallbackBacksOffAndEndsAfterItsWindow)
{
    Harness h;
    auto options = h.options();
    options.runFallbackSearches = true;
    auto passes = std::make_shared<int>(0);
    auto sleeps = std::make_shared<QList<qint64>>();
    options.searches.tailscaleServe = [passes](double limit) -> QCoro::Task<QList<TailscaleServeGatewayBeacon>> {
        EXPECT_DOUBLE_EQ(limit, 2.4);
        ++*passes;
        co_return {};
    };
    Harness *harness = &h;
    options.sleep = [sleeps, harness](std::chrono::milliseconds d, CancellationToken) -> QCoro::Task<bool> {
        sleeps->append(d.count());
        harness->clock += d;
        co_return true;
    };
    GatewayDiscoveryModel model(options);
    model.start();
    auto total = [&] {
        qint64 sum = 0;
        for (qint64 s : *sleeps)
            sum += s;
        return sum;
    };
    ASSERT_TRUE(test::waitUntil([&] { return total() >= 35000; }));
    test::runPastArmedTimers({ &model });
    QCoreApplication::processEvents();
    EXPECT_EQ(sleeps->mid(0, 4), (QList<qint64> { 1600, 2400, 3200, 4000 }));
    EXPECT_LT(total() - sleeps->last(), 35000) << "no pass starts after the window";
    EXPECT_EQ(*passes, sleeps->size());
    EXPECT_EQ(GatewayDiscoveryModel::wideAreaBackoff(1).count(), 1300);
    EXPECT_EQ(GatewayDiscoveryModel::wideAreaBackoff(20).count(), 8000);
}
