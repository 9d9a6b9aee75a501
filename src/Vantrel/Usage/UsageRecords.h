#pragma once
// Provider usage windows and the daily cost account, as the status menu reads them.

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace vantrel {

struct GatewayUsageWindow
{
    QString label;
    double usedPercent = 0;
    std::optional<double> resetAt; // ms since the epoch
};

struct GatewayUsageProvider
{
    QString provider;
    QString displayName;
    QList<GatewayUsageWindow> windows;
    std::optional<QString> plan;
    std::optional<QString> error;
};

// The display row of one provider's fullest window.
struct UsageRow
{
    QString id;
    QString providerId;
    QString displayName;
    std::optional<QString> plan;
    std::optional<QString> windowLabel;
    std::optional<double> usedPercent;
    std::optional<QDateTime> resetAt;

    QString titleText() const;
    QString detailText(const QDateTime &now) const;
    // What the row's bar shows, out of 100: the used percentage rounded half away from zero;
    // absent without a percentage (or one that is not a number). Huge values are clamped, so
    // the bar is full and nothing overflows.
    std::optional<qint64> barPercent() const;
};

struct GatewayUsageSummary
{
    double updatedAt = 0;
    QList<GatewayUsageProvider> providers;

    // One row per provider that has windows, in the gateway's order.
    QList<UsageRow> primaryRows() const;
};

struct GatewayCostUsageTotals
{
    qint64 input = 0;
    qint64 output = 0;
    qint64 cacheRead = 0;
    qint64 cacheWrite = 0;
    qint64 totalTokens = 0;
    double totalCost = 0;
    qint64 missingCostEntries = 0;
};

struct GatewayCostUsageDay
{
    QString date; // yyyy-MM-dd
    GatewayCostUsageTotals totals;
};

struct GatewayCostUsageSummary
{
    double updatedAt = 0;
    qint64 days = 0;
    QList<GatewayCostUsageDay> daily;
    GatewayCostUsageTotals totals;
};

} // namespace vantrel
