#pragma once
// The texts of the daily cost panel: dollar amounts, the days of the account and today's cost.

#include "Vantrel/Usage/UsageRecords.h"

#include <QDate>
#include <QString>

#include <optional>

namespace vantrel {

namespace CostUsageFormatting {
// "$1234.50" from a cent on, "$0.0042" below (zero and negative included); absent for no
// value or one that is not finite. Locale-independent.
std::optional<QString> formatUsd(std::optional<double> value);
} // namespace CostUsageFormatting

namespace CostUsageDates {
// A "yyyy-MM-dd" day of the account; absent when it is not one.
std::optional<QDate> parse(const QString &text);
QString format(const QDate &date);
// The cost of the first entry dated today; absent when none is.
std::optional<double> costOn(const GatewayCostUsageSummary &summary, const QDate &today);
} // namespace CostUsageDates

} // namespace vantrel
