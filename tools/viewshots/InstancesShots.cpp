// The instances pane: several device families with all three presence lights, and the state
// after a fallback with the gateway's health probe.
#include "Vantrel/Instances/InstancesStore.h"
#include "Vantrel/Instances/Widgets/InstancesSettings.h"
#include "ViewShots.h"

using namespace vantrel;

namespace {

constexpr double shotNow = 1765700000000.0;

InstanceInfo entry(const char *id, const char *host, double ageSeconds)
{
    InstanceInfo info;
    info.id = QString::fromLatin1(id);
    info.host = QString::fromLatin1(host);
    info.ts = shotNow - ageSeconds * 1000;
    info.text = QStringLiteral("Node: ") + info.host.value();
    return info;
}

} // namespace

VANTREL_VIEW_SHOT("instances-pane")
{
    InstancesStore::Dependencies deps;
    deps.isPreview = true;
    InstancesStore store(deps);
    InstanceInfo laptop = entry("studio", "Studio", 12);
    laptop.ip = QStringLiteral("192.168.1.20");
    laptop.version = QStringLiteral("1.4.0 (1402)");
    laptop.platform = QStringLiteral("macos 15.1.0");
    laptop.deviceFamily = QStringLiteral("Mac");
    laptop.modelIdentifier = QStringLiteral("Mac15,3");
    laptop.mode = QStringLiteral("local");
    laptop.reason = QStringLiteral("periodic");
    laptop.lastInputSeconds = 12;
    InstanceInfo desk = entry("desk", "desk-linux", 40);
    desk.ip = QStringLiteral("192.168.1.44");
    desk.version = QStringLiteral("0.1.0");
    desk.platform = QStringLiteral("linux 6.1.0");
    desk.deviceFamily = QStringLiteral("Mac");
    desk.mode = QStringLiteral("local");
    desk.reason = QStringLiteral("launch");
    InstanceInfo phone = entry("iphone", "Ana's iPhone", 200);
    phone.version = QStringLiteral("1.3.2");
    phone.platform = QStringLiteral("ios 18.1");
    phone.deviceFamily = QStringLiteral("iPhone");
    phone.modelIdentifier = QStringLiteral("iPhone15,2");
    phone.mode = QStringLiteral("remote");
    phone.reason = QStringLiteral("node-connected");
    InstanceInfo android = entry("pixel", "Pixel 8", 3 * 3600);
    android.ip = QStringLiteral("10.0.0.31");
    android.platform = QStringLiteral("android 14");
    android.deviceFamily = QStringLiteral("Android");
    android.mode = QStringLiteral("remote");
    android.reason = QStringLiteral("wake");
    InstanceInfo gateway = entry("gw", "gateway", 30);
    gateway.mode = QStringLiteral("gateway");
    gateway.version = QStringLiteral("dev");
    gateway.platform = QStringLiteral("linux 6.1.0");
    store.setInstances({ laptop, desk, phone, android, gateway });
    InstancesSettings pane(&store, [] { return shotNow; });
    pane.resize(620, 520);
    shot.save(&pane, QStringLiteral("instances-pane"));
}

VANTREL_VIEW_SHOT("instances-fallback")
{
    InstancesStore::Dependencies deps;
    deps.isPreview = true;
    deps.nowMs = [] { return shotNow; };
    deps.facts.hostName = [] { return QStringLiteral("desk-linux"); };
    deps.facts.primaryIPv4 = [] { return std::optional<QString>(QStringLiteral("192.168.1.44")); };
    deps.facts.modelIdentifier = [] { return std::optional<QString>(QStringLiteral("ThinkPad X1 Carbon Gen 11")); };
    deps.facts.lastInputSeconds = [] { return std::optional<qint64>(7); };
    deps.facts.platform = [] { return QStringLiteral("linux 6.1.0"); };
    deps.facts.shortVersion = [] { return std::optional<QString>(QStringLiteral("0.1.0")); };
    InstancesStore store(deps);
    InstanceInfo health;
    health.id = QStringLiteral("health-1765699990000.0");
    health.host = QStringLiteral("gateway (health)");
    health.mode = QStringLiteral("health");
    health.reason = QStringLiteral("health probe");
    health.text = QStringLiteral("Health ok \u00b7 WhatsApp linked=true");
    health.ts = shotNow - 10000;
    store.setInstances({ health, store.localFallbackInstance(QStringLiteral("no presence entries")) });
    store.setStatusMessage(QStringLiteral("Presence unavailable (empty list); showing health probe + local fallback."));
    InstancesSettings pane(&store, [] { return shotNow; });
    pane.resize(620, 320);
    shot.save(&pane, QStringLiteral("instances-fallback"));
}
