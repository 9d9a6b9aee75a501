#pragma once
// What the status menu needs of the usage service: the provider usage report and the daily
// cost account. Both throw on failure (the request's error, or a decoding error).

#include "Vantrel/Usage/UsageRecords.h"
#include "VantrelKit/Async/CancellationToken.h"

#include <QCoroTask>

namespace vantrel {

class UsageLoading
{
public:
    virtual ~UsageLoading() = default;
    virtual QCoro::Task<GatewayUsageSummary> loadUsageSummary(CancellationToken token) = 0;
    virtual QCoro::Task<GatewayCostUsageSummary> loadCostSummary(CancellationToken token) = 0;
};

} // namespace vantrel
