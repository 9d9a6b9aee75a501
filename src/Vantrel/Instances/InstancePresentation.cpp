#include "Vantrel/Instances/InstancePresentation.h"

#include "Vantrel/StatusItem/RelativeAge.h"
#include "Vantrel/Support/PlatformLabelFormatter.h"

#include <QHash>

#include <cmath>
#include <limits>

namespace vantrel::InstancePresentation {

std::optional<qint64> ageSeconds(double tsMs, double nowMs)
{
    const double seconds = std::trunc((nowMs - tsMs) / 1000.0);
    if (std::isnan(seconds))
        return std::nullopt;
    // 2^63 is exactly representable; everything at or beyond it saturates.
    constexpr double top = 9223372036854775808.0;
    if (seconds >= top)
        return std::numeric_limits<qint64>::max();
    if (seconds <= -top)
        return std::numeric_limits<qint64>::min();
    return qint64(seconds);
}

PresenceStatus presenceStatus(double tsMs, double nowMs)
{
    const auto age = ageSeconds(tsMs, nowMs);
    if (!age)
        return { Presence::stale, QStringLiteral("Stale") };
    if (*age <= 120)
        return { Presence::active, QStringLiteral("Active") };
    if (*age <= 300)
        return { Presence::idle, QStringLiteral("Idle") };
    return { Presence::stale, QStringLiteral("Stale") };
}

QString ageText(double tsMs, double nowMs)
{
    const auto age = ageSeconds(tsMs, nowMs);
    if (!age)
        return QStringLiteral("unknown");
    return ageFromSeconds(*age);
}

bool isGateway(const InstanceInfo &info)
{
    return info.mode.value_or(QString()).trimmed().toLower() == QLatin1String("gateway");
}

QString platformIcon(const QString &platform)
{
    const QString name = PlatformLabelFormatter::parse(platform).prefix;
    if (name == QLatin1String("macos"))
        return QStringLiteral("laptopcomputer");
    if (name == QLatin1String("ios"))
        return QStringLiteral("iphone");
    if (name == QLatin1String("ipados"))
        return QStringLiteral("ipad");
    if (name == QLatin1String("tvos"))
        return QStringLiteral("appletv");
    if (name == QLatin1String("watchos"))
        return QStringLiteral("applewatch");
    return QStringLiteral("cpu");
}

QString leadingDeviceSymbol(const InstanceInfo &info, const std::optional<DevicePresentation> &device,
    const std::function<bool(const QString &)> &hasSymbol)
{
    if (info.deviceFamily.value_or(QString()).trimmed().toLower() == QLatin1String("android"))
        return QStringLiteral("android");
    if (device) {
        const QString title = device->title.toLower();
        if (title.contains(QLatin1String("mac studio")))
            return hasSymbol(QStringLiteral("macstudio")) ? QStringLiteral("macstudio")
                                                          : QStringLiteral("desktopcomputer");
        if (title.contains(QLatin1String("macbook")))
            return QStringLiteral("laptopcomputer");
        if (title.contains(QLatin1String("ipad")))
            return QStringLiteral("ipad");
        if (title.contains(QLatin1String("iphone")))
            return QStringLiteral("iphone");
        if (device->symbol)
            return hasSymbol(*device->symbol) ? *device->symbol : QStringLiteral("cpu");
    }
    if (info.platform) {
        const QString icon = platformIcon(*info.platform);
        return hasSymbol(icon) ? icon : QStringLiteral("cpu");
    }
    return QStringLiteral("cpu");
}

std::optional<Label> deviceLabel(const InstanceInfo &info, const std::optional<DevicePresentation> &device)
{
    const std::optional<QString> pretty
        = info.platform ? PlatformLabelFormatter::pretty(*info.platform) : std::optional<QString>();
    const QString family = info.deviceFamily.value_or(QString()).trimmed();
    const auto platformLabel = [&]() -> std::optional<Label> {
        if (info.platform && pretty)
            return Label { platformIcon(*info.platform), *pretty };
        return std::nullopt;
    };
    if (device && !family.isEmpty() && device->title == family)
        return platformLabel();
    if (device)
        return Label { device->symbol, device->title + (pretty ? QStringLiteral(" \u00b7 ") + *pretty : QString()) };
    return platformLabel();
}

std::optional<QString> reasonShortText(const std::optional<QString> &reason)
{
    const QString trimmed = reason.value_or(QString()).trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    static const QHash<QString, QString> names {
        { QStringLiteral("self"), QStringLiteral("Self") },
        { QStringLiteral("connect"), QStringLiteral("Connect") },
        { QStringLiteral("disconnect"), QStringLiteral("Disconnect") },
        { QStringLiteral("node-connected"), QStringLiteral("Node connect") },
        { QStringLiteral("node-disconnected"), QStringLiteral("Node disconnect") },
        { QStringLiteral("launch"), QStringLiteral("Launch") },
        { QStringLiteral("periodic"), QStringLiteral("Heartbeat") },
        { QStringLiteral("instances-refresh"), QStringLiteral("Instances") },
        { QStringLiteral("seq gap"), QStringLiteral("Resync") },
    };
    return names.value(trimmed, trimmed);
}

QString reasonHelp(const std::optional<QString> &reason)
{
    const QString base = QStringLiteral("Why this presence entry was last updated (debug marker).");
    const QString trimmed = reason.value_or(QString()).trimmed();
    if (trimmed.isEmpty())
        return base;
    return base + QStringLiteral(" Raw: ") + trimmed;
}

std::optional<QString> updateSummaryText(const InstanceInfo &info, double nowMs)
{
    if (isGateway(info))
        return std::nullopt;
    const QString age = ageText(info.ts, nowMs).trimmed();
    if (age.isEmpty())
        return std::nullopt;
    const auto shortText = reasonShortText(info.reason);
    if (shortText && !shortText->isEmpty())
        return age + QStringLiteral(" \u00b7 ") + *shortText;
    return age;
}

} // namespace vantrel::InstancePresentation
