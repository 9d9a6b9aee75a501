#pragma once
// Provider usage ("usage.status", 5 s) and the daily cost account ("usage.cost", 7 s) over the
// gateway connection. Keeps nothing between calls.
//
// Errors: the request's own error (GatewayError) or GatewayDecodingError for a payload that
// does not decode; CancelledError when the caller's token fires.

#include "Vantrel/Usage/UsageLoading.h"

#include <QByteArray>

namespace vantrel {

class GatewayConnection;

class GatewayUsageLoader : public UsageLoading
{
public:
    explicit GatewayUsageLoader(GatewayConnection &connection)
        : m_connection(connection)
    {
    }

    QCoro::Task<GatewayUsageSummary> loadUsageSummary(CancellationToken token) override;
    QCoro::Task<GatewayCostUsageSummary> loadCostSummary(CancellationToken token) override;

    // Each throws GatewayDecodingError.
    static GatewayUsageSummary decodeUsageSummary(const QByteArray &payload);
    static GatewayCostUsageSummary decodeCostSummary(const QByteArray &payload);

private:
    GatewayConnection &m_connection;
};

} // namespace vantrel
