#include "Vantrel/Usage/GatewayUsageLoader.h"

#include "Vantrel/Connection/ControlChannel.h"
#include "VantrelProtocol/RecordCoding.h"

namespace vantrel {

namespace {

struct WireUsageWindow
{
    QString label;
    double usedPercent = 0;
    std::optional<double> resetAt;
    VANTREL_RECORD(WireUsageWindow, VANTREL_FIELD("label", label), VANTREL_FIELD("usedPercent", usedPercent),
        VANTREL_FIELD("resetAt", resetAt))
};

struct WireUsageProvider
{
    QString provider;
    QString displayName;
    QList<WireUsageWindow> windows;
    std::optional<QString> plan;
    std::optional<QString> error;
    VANTREL_RECORD(WireUsageProvider, VANTREL_FIELD("provider", provider), VANTREL_FIELD("displayName", displayName),
        VANTREL_FIELD("windows", windows), VANTREL_FIELD("plan", plan), VANTREL_FIELD("error", error))
};

struct WireUsageSummary
{
    double updatedAt = 0;
    QList<WireUsageProvider> providers;
    VANTREL_RECORD(WireUsageSummary, VANTREL_FIELD("updatedAt", updatedAt), VANTREL_FIELD("providers", providers))
};

struct WireCostTotals
{
    qint64 input = 0;
    qint64 output = 0;
    qint64 cacheRead = 0;
    qint64 cacheWrite = 0;
    qint64 totalTokens = 0;
    double totalCost = 0;
    qint64 missingCostEntries = 0;
    VANTREL_RECORD(WireCostTotals, VANTREL_FIELD("input", input), VANTREL_FIELD("output", output),
        VANTREL_FIELD("cacheRead", cacheRead), VANTREL_FIELD("cacheWrite", cacheWrite),
        VANTREL_FIELD("totalTokens", totalTokens), VANTREL_FIELD("totalCost", totalCost),
        VANTREL_FIELD("missingCostEntries", missingCostEntries))

    GatewayCostUsageTotals value() const
    {
        return { input, output, cacheRead, cacheWrite, totalTokens, totalCost, missingCostEntries };
    }
};

// A day is one flat object: "date" beside the seven keys of its totals.
struct WireCostDay
{
    QString date;
    VANTREL_RECORD(WireCostDay, VANTREL_FIELD("date", date))
};

struct WireCostSummary
{
    double updatedAt = 0;
    qint64 days = 0;
    QList<protocol::AnyCodable> daily;
    WireCostTotals totals;
    VANTREL_RECORD(WireCostSummary, VANTREL_FIELD("updatedAt", updatedAt), VANTREL_FIELD("days", days),
        VANTREL_FIELD("daily", daily), VANTREL_FIELD("totals", totals))
};

template<typename T> T decodeOrThrow(const QString &method, const QByteArray &payload)
{
    protocol::DecodingError error;
    auto value = protocol::decodeJson<T>(payload.isEmpty() ? QByteArrayView("null") : QByteArrayView(payload), &error);
    if (!value)
        throw GatewayDecodingError(method, error.description());
    return std::move(*value);
}

} // namespace

GatewayUsageSummary GatewayUsageLoader::decodeUsageSummary(const QByteArray &payload)
{
    const auto wire = decodeOrThrow<WireUsageSummary>(QStringLiteral("usage.status"), payload);
    GatewayUsageSummary summary;
    summary.updatedAt = wire.updatedAt;
    for (const WireUsageProvider &p : wire.providers) {
        GatewayUsageProvider provider { p.provider, p.displayName, {}, p.plan, p.error };
        for (const WireUsageWindow &w : p.windows)
            provider.windows.append({ w.label, w.usedPercent, w.resetAt });
        summary.providers.append(std::move(provider));
    }
    return summary;
}

GatewayCostUsageSummary GatewayUsageLoader::decodeCostSummary(const QByteArray &payload)
{
    const QString method = QStringLiteral("usage.cost");
    const auto wire = decodeOrThrow<WireCostSummary>(method, payload);
    GatewayCostUsageSummary summary;
    summary.updatedAt = wire.updatedAt;
    summary.days = wire.days;
    summary.totals = wire.totals.value();
    for (qsizetype i = 0; i < wire.daily.size(); ++i) {
        protocol::DecodingError error;
        const auto day = WireCostDay::fromJson(wire.daily[i], &error);
        const auto totals = day ? WireCostTotals::fromJson(wire.daily[i], &error) : std::nullopt;
        if (!day || !totals)
            throw GatewayDecodingError(method, QStringLiteral("daily[%1]: ").arg(i) + error.description());
        summary.daily.append({ day->date, totals->value() });
    }
    return summary;
}

QCoro::Task<GatewayUsageSummary> GatewayUsageLoader::loadUsageSummary(CancellationToken token)
{
    const QByteArray payload
        = co_await m_channel.request(QStringLiteral("usage.status"), std::nullopt, std::optional<double>(5000), token);
    co_return decodeUsageSummary(payload);
}

QCoro::Task<GatewayCostUsageSummary> GatewayUsageLoader::loadCostSummary(CancellationToken token)
{
    const QByteArray payload
        = co_await m_channel.request(QStringLiteral("usage.cost"), std::nullopt, std::optional<double>(7000), token);
    co_return decodeCostSummary(payload);
}

} // namespace vantrel
