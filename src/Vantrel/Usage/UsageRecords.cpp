#include "Vantrel/Usage/UsageRecords.h"

#include <cmath>

namespace vantrel {

QString UsageRow::titleText() const
{
    if (plan && !plan->trimmed().isEmpty())
        return displayName + QStringLiteral(" (") + plan->trimmed() + QLatin1Char(')');
    return displayName;
}

QString UsageRow::detailText(const QDateTime &now) const
{
    QStringList parts;
    if (usedPercent) {
        const double left = std::clamp(100.0 - *usedPercent, 0.0, 100.0);
        parts << QString::number(int(std::round(left))) + QStringLiteral("% left");
    }
    if (windowLabel && !windowLabel->isEmpty())
        parts << *windowLabel;
    if (resetAt) {
        const qint64 s = now.secsTo(*resetAt);
        if (s > 0) {
            const qint64 d = s / 86400;
            const qint64 h = (s % 86400) / 3600;
            const qint64 m = (s % 3600) / 60;
            if (d > 0)
                parts << QStringLiteral("resets in %1d %2h").arg(d).arg(h);
            else if (h > 0)
                parts << QStringLiteral("resets in %1h %2m").arg(h).arg(m);
            else
                parts << QStringLiteral("resets in %1m").arg(std::max<qint64>(m, 1));
        }
    }
    return parts.join(QStringLiteral(" \u00b7 "));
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
        if (fullest->resetAt)
            row.resetAt = QDateTime::fromMSecsSinceEpoch(qint64(*fullest->resetAt), Qt::UTC);
        rows.append(row);
    }
    return rows;
}

} // namespace vantrel
