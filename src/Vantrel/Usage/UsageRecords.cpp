#include "Vantrel/Usage/UsageRecords.h"

#include "Vantrel/Support/GatewayNumbers.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace vantrel {

QString UsageRow::titleText() const
{
    if (plan && !plan->trimmed().isEmpty())
        return displayName + QStringLiteral(" (") + plan->trimmed() + QLatin1Char(')');
    return displayName;
}

namespace {
// "now", "45m", "2h 5m", "3d 0h", or the day for a week or more.
QString formatResetRemaining(const QDateTime &target, const QDateTime &now)
{
    const qint64 ms = now.msecsTo(target);
    if (ms <= 0)
        return QStringLiteral("now");
    const qint64 m = ms / 60000;
    if (m <= 59)
        return QString::number(m) + QLatin1Char('m');
    if (m <= 1439) {
        const qint64 h = m / 60, r = m % 60;
        return r == 0 ? QString::number(h) + QLatin1Char('h')
                      : QString::number(h) + QStringLiteral("h ") + QString::number(r) + QLatin1Char('m');
    }
    if (m <= 10079)
        return QString::number(m / 1440) + QStringLiteral("d ") + QString::number((m / 60) % 24) + QLatin1Char('h');
    return QLocale::system().toString(target.toLocalTime(), QStringLiteral("MMM d"));
}
} // namespace

QString UsageRow::detailText(const QDateTime &now) const
{
    if (!usedPercent || !std::isfinite(*usedPercent))
        return QStringLiteral("No data");
    QStringList parts;
    const double left = std::clamp(std::round(100.0 - *usedPercent), 0.0, 100.0);
    parts << QString::number(qint64(left)) + QStringLiteral("% left");
    if (windowLabel && !windowLabel->isEmpty())
        parts << *windowLabel;
    if (resetAt)
        parts << QStringLiteral("\u23f1") + formatResetRemaining(*resetAt, now);
    return parts.join(QStringLiteral(" \u00b7 "));
}

std::optional<qint64> UsageRow::barPercent() const
{
    if (!usedPercent || std::isnan(*usedPercent))
        return std::nullopt;
    return GatewayNumbers::roundClamped(*usedPercent, -1'000'000, 1'000'000);
}

QList<UsageRow> GatewayUsageSummary::primaryRows() const
{
    QList<UsageRow> rows;
    for (const auto &provider : providers) {
        if (provider.windows.isEmpty())
            continue;
        // The fullest window tells the most.
        const GatewayUsageWindow *fullest = &provider.windows.first();
        for (const auto &window : provider.windows) {
            if (window.usedPercent > fullest->usedPercent)
                fullest = &window;
        }
        UsageRow row;
        row.id = provider.provider + QLatin1Char('-') + fullest->label;
        row.providerId = provider.provider;
        row.displayName = provider.displayName;
        row.plan = provider.plan;
        row.windowLabel = fullest->label;
        row.usedPercent = fullest->usedPercent;
        // A reset time no date can hold counts as absent.
        if (fullest->resetAt)
            row.resetAt = GatewayNumbers::dateFromEpochMs(*fullest->resetAt);
        rows.append(row);
    }
    return rows;
}

} // namespace vantrel
