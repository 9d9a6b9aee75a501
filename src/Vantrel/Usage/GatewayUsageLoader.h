#pragma once
// Provider usage ("usage.status", 5 s) and the daily cost account ("usage.cost", 7 s) through
// the control channel, which marks its link by each request's outcome. Keeps nothing between
// calls.
//
// Errors: the channel's ControlChannelError (badResponse, with the same text the link shows as
// degraded) for a failed request; GatewayDecodingError for a payload that does not decode, which
// leaves the link connected; CancelledError when the caller's token fires.

#include "Vantrel/Usage/UsageLoading.h"

#include <QByteArray>

namespace vantrel {

class ControlChannel;

class GatewayUsageLoader : public UsageLoading
{
public:
    explicit GatewayUsageLoader(ControlChannel &channel)
        : m_channel(channel)
    {
    }

    QCoro::Task<GatewayUsageSummary> loadUsageSummary(CancellationToken token) override;
    QCoro::Task<GatewayCostUsageSummary> loadCostSummary(CancellationToken token) override;

    // Each throws GatewayDecodingError.
    static GatewayUsageSummary decodeUsageSummary(const QByteArray &payload);
    static GatewayCostUsageSummary decodeCostSummary(const QByteArray &payload);

private:
    ControlChannel &m_channel;
};

} // namespace vantrel
