// The instances pane over a store that the test fills in (offscreen), and the pure derivations
// it draws.
#include "Vantrel/Connection/GatewayConnection.h"
#include "Vantrel/Connection/PresenceBeacon.h"
#include "Vantrel/Instances/InstancePresentation.h"
#include "Vantrel/Instances/InstancesStore.h"
#include "Vantrel/Instances/Widgets/InstancesSettings.h"

#include "../Support/LoopbackGatewayConnection.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <limits>

using namespace vantrel;
namespace IP = InstancePresentation;

namespace {

constexpr double now = 1700000000000.0;

InstanceInfo info(const QString &id, double ageSeconds)
{
    InstanceInfo i;
    i.id = id;
    i.text = QStringLiteral("summary of ") + id;
    i.ts = now - ageSeconds * 1000;
    return i;
}

QStringList labelTexts(QWidget *root)
{
    QStringList texts;
    for (auto *label : root->findChildren<QLabel *>())
        texts << label->text();
    return texts;
}

} // namespace

TEST(InstancePresentation, PresenceLights)
{
    const double inf = std::numeric_limits<double>::infinity();
    const struct
    {
        double ts;
        const char *label;
    } cases[] = {
        { now - 120000, "Active" },
        { now - 120999, "Active" },
        { now - 121000, "Idle" },
        { now - 300000, "Idle" },
        { now - 301000, "Stale" },
        { now + 3600000, "Active" },
        { 1e300, "Active" }, // far future
        { -1e300, "Stale" }, // far past
        { inf, "Active" },
        { -inf, "Stale" },
        { std::numeric_limits<double>::quiet_NaN(), "Stale" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(IP::presenceStatus(c.ts, now).label, QString::fromLatin1(c.label)) << c.ts;
    EXPECT_EQ(IP::ageText(std::numeric_limits<double>::quiet_NaN(), now), QStringLiteral("unknown"));
    EXPECT_EQ(IP::ageText(-1e300, now).right(5), QStringLiteral("d ago"));
    EXPECT_EQ(IP::ageText(now - 180000, now), QStringLiteral("3m ago"));
}

TEST(InstancePresentation, IconsLabelsAndReasons)
{
    const auto has = [](const QString &name) { return name != QLatin1String("macstudio"); };
    InstanceInfo android = info(QStringLiteral("a"), 0);
    android.deviceFamily = QStringLiteral(" Android ");
    EXPECT_EQ(IP::leadingDeviceSymbol(android, std::nullopt, has), QStringLiteral("android"));
    InstanceInfo tablet = info(QStringLiteral("t"), 0);
    tablet.platform = QStringLiteral("ipados 17.2");
    EXPECT_EQ(IP::leadingDeviceSymbol(tablet, std::nullopt, has), QStringLiteral("ipad"));
    EXPECT_EQ(IP::deviceLabel(tablet, std::nullopt)->text, QStringLiteral("iPadOS 17.2"));
    tablet.platform = QStringLiteral("plan9 4");
    EXPECT_EQ(IP::leadingDeviceSymbol(tablet, std::nullopt, has), QStringLiteral("cpu"));
    EXPECT_EQ(IP::leadingDeviceSymbol(info(QStringLiteral("x"), 0),
                  DevicePresentation { QStringLiteral("Mac Studio (M2)"), std::nullopt }, has),
        QStringLiteral("desktopcomputer"));

    InstanceInfo mac = info(QStringLiteral("m"), 0);
    mac.deviceFamily = QStringLiteral("Mac");
    mac.platform = QStringLiteral("macos 15.1.0");
    const auto same
        = IP::deviceLabel(mac, DevicePresentation { QStringLiteral("Mac"), QStringLiteral("laptopcomputer") });
    EXPECT_EQ(same->text, QStringLiteral("macOS 15.1"));
    EXPECT_EQ(same->icon, QStringLiteral("laptopcomputer"));
    const auto known
        = IP::deviceLabel(mac, DevicePresentation { QStringLiteral("MacBook Pro"), QStringLiteral("laptopcomputer") });
    EXPECT_EQ(known->text, QStringLiteral("MacBook Pro \u00b7 macOS 15.1"));

    EXPECT_EQ(IP::reasonShortText(QStringLiteral("periodic")), QStringLiteral("Heartbeat"));
    EXPECT_EQ(IP::reasonShortText(QStringLiteral(" wake ")), QStringLiteral("wake"));
    EXPECT_FALSE(IP::reasonShortText(QStringLiteral("  ")).has_value());
    EXPECT_EQ(IP::reasonHelp(QStringLiteral("periodic")),
        QStringLiteral("Why this presence entry was last updated (debug marker). Raw: periodic"));
    EXPECT_EQ(IP::reasonHelp(std::nullopt), QStringLiteral("Why this presence entry was last updated (debug marker)."));

    InstanceInfo beat = info(QStringLiteral("b"), 180);
    beat.reason = QStringLiteral("periodic");
    EXPECT_EQ(IP::updateSummaryText(beat, now), QStringLiteral("3m ago \u00b7 Heartbeat"));
    beat.reason.reset();
    EXPECT_EQ(IP::updateSummaryText(beat, now), QStringLiteral("3m ago"));
    beat.mode = QStringLiteral("  GateWay ");
    EXPECT_FALSE(IP::updateSummaryText(beat, now).has_value());
}

TEST(InstancesSettings, ShowsTheStoresStates)
{
    InstancesStore::Dependencies deps;
    deps.isPreview = true;
    InstancesStore store(deps);
    InstancesSettings pane(&store, [] { return now; });
    pane.resize(640, 480);
    pane.show();
    EXPECT_TRUE(pane.emptyLabel()->isVisible());
    EXPECT_EQ(pane.emptyLabel()->text(), QStringLiteral("No instances reported yet."));
    EXPECT_FALSE(pane.statusLabel()->isVisible());

    store.setStatusMessage(QStringLiteral("Presence list was empty; showing local fallback + health probe."));
    EXPECT_EQ(
        pane.statusLabel()->text(), QStringLiteral("Presence list was empty; showing local fallback + health probe."));
    store.setLastError(QStringLiteral("<b>bad</b> payload"));
    EXPECT_EQ(pane.statusLabel()->text(), QStringLiteral("Error: <b>bad</b> payload"));
    EXPECT_EQ(pane.statusLabel()->textFormat(), Qt::PlainText);

    InstanceInfo host = info(QStringLiteral("h1"), 10);
    host.host = QStringLiteral("<i>desk</i>");
    host.ip = QStringLiteral("192.168.1.2");
    host.lastInputSeconds = 42;
    host.reason = QStringLiteral("periodic");
    InstanceInfo gateway = info(QStringLiteral("g"), 200);
    gateway.mode = QStringLiteral("gateway");
    gateway.lastInputSeconds = 5;
    InstanceInfo nameless = info(QStringLiteral("n"), 400);
    store.setInstances({ host, gateway, nameless });
    ASSERT_EQ(pane.rows().size(), 3);
    EXPECT_FALSE(pane.emptyLabel()->isVisible());
    const QStringList first = labelTexts(pane.rows()[0]);
    EXPECT_TRUE(first.contains(QStringLiteral("<i>desk</i>")));
    EXPECT_TRUE(first.contains(QStringLiteral("Active")));
    EXPECT_TRUE(first.contains(QStringLiteral("(192.168.1.2)")));
    EXPECT_TRUE(first.contains(QStringLiteral("42s ago")));
    EXPECT_TRUE(first.contains(QStringLiteral("just now \u00b7 Heartbeat")));
    const QStringList second = labelTexts(pane.rows()[1]);
    EXPECT_TRUE(second.contains(QStringLiteral("Idle")));
    EXPECT_FALSE(second.contains(QStringLiteral("5s ago"))); // gateway rows have no activity line
    const QStringList third = labelTexts(pane.rows()[2]);
    EXPECT_TRUE(third.contains(QStringLiteral("unknown host")));
    EXPECT_TRUE(third.contains(QStringLiteral("Stale")));
    EXPECT_EQ(pane.rows()[0]->toolTip(), InstancesSettings::plainToolTip(QStringLiteral("summary of h1")));
    EXPECT_EQ(
        InstancesSettings::plainToolTip(QStringLiteral("<b>x</b>")), QStringLiteral("<qt>&lt;b&gt;x&lt;/b&gt;</qt>"));

    // Copy Debug Summary puts the entry's text on the clipboard.
    ASSERT_EQ(pane.rows()[0]->actions().size(), 1);
    EXPECT_EQ(pane.rows()[0]->actions().first()->text(), QStringLiteral("Copy Debug Summary"));
    EXPECT_EQ(pane.rows()[0]->actions().first()->shortcut(), QKeySequence(QKeySequence::Copy));
    EXPECT_EQ(pane.rows()[0]->focusPolicy(), Qt::StrongFocus);
    pane.rows()[0]->actions().first()->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("summary of h1"));

    store.setLoading(true);
    EXPECT_FALSE(pane.refreshButton()->isVisible());
    store.setLoading(false);
    EXPECT_TRUE(pane.refreshButton()->isVisible());
}

TEST(InstancesSettings, ShowingStartsTheStoreAndHidingStopsIt)
{
    InstancesStore::Dependencies deps;
    int fetches = 0;
    deps.request = [&fetches](QString) -> QCoro::Task<QByteArray> {
        ++fetches;
        co_return QByteArray(R"([{"ts":1,"instanceId":"x"}])");
    };
    struct NoBeacon final : PresenceBeacon
    {
        void sendImmediate(const QString &) override { }
    } beacon;
    deps.beacon = &beacon;
    deps.interval = std::chrono::hours(1);
    // No live gateway here: pushes come from a connection nobody connects.
    auto connection = test::loopbackConnection(GatewayEndpointConfig { test::refusedUrl(), QString(), std::nullopt });
    deps.connection = connection.get();
    InstancesStore store(deps);
    {
        InstancesSettings pane(&store);
        pane.show();
        EXPECT_TRUE(store.isRunning());
        EXPECT_EQ(fetches, 1);
        InstancesSettings second(&store);
        second.show();
        second.hide();
        EXPECT_TRUE(store.isRunning());
        pane.hide();
        EXPECT_FALSE(store.isRunning());
    }
    EXPECT_EQ(store.instances().size(), 1);
}
