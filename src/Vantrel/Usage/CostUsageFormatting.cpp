#include "Vantrel/Usage/CostUsageFormatting.h"

#include <QRegularExpression>

#include <charconv>
#include <cmath>

namespace vantrel {

std::optional<QString> CostUsageFormatting::formatUsd(std::optional<double> value)
{
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    // printf's "%.2f"/"%.4f" with a point whatever the locale: Qt applications run under the
    // user's LC_NUMERIC, so printf itself would write a comma in most of the world.
    char buffer[400] = { '$' };
    const auto written
        = std::to_chars(buffer + 1, buffer + sizeof buffer, *value, std::chars_format::fixed, *value >= 0.01 ? 2 : 4);
    return QString::fromLatin1(buffer, written.ptr - buffer);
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
