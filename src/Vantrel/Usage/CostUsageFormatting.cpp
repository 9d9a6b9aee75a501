#include "Vantrel/Usage/CostUsageFormatting.h"

#include <QRegularExpression>

#include <cmath>
#include <cstdio>

namespace vantrel {

std::optional<QString> CostUsageFormatting::formatUsd(std::optional<double> value)
{
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    // snprintf writes the C locale's point unless the program changed LC_NUMERIC, which Qt
    // applications do not.
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, *value >= 0.01 ? "$%.2f" : "$%.4f", *value);
    return QString::fromLatin1(buffer);
}

std::optional<QDate> CostUsageDates::parse(const QString &text)
{
    static const QRegularExpression shape(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    if (!shape.match(text).hasMatch())
        return std::nullopt;
    const QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        return std::nullopt;
    return date;
}

QString CostUsageDates::format(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

std::optional<double> CostUsageDates::costOn(const GatewayCostUsageSummary &summary, const QDate &today)
{
    const QString key = format(today);
    for (const auto &day : summary.daily) {
        if (day.date == key)
            return day.totals.totalCost;
    }
    return std::nullopt;
}

} // namespace vantrel
