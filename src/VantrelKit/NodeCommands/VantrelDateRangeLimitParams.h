#pragma once
// The vocabulary's query record for a time window with a count limit. No command names it;
// it is the shape a node may read for listing queries. The times are carried as texts.

#include "VantrelProtocol/RecordCoding.h"

namespace vantrel {

struct VantrelDateRangeLimitParams
{
    std::optional<QString> startISO;
    std::optional<QString> endISO;
    std::optional<qint64> limit;
    friend bool operator==(const VantrelDateRangeLimitParams &, const VantrelDateRangeLimitParams &) = default;
    VANTREL_RECORD(VantrelDateRangeLimitParams, VANTREL_FIELD("startISO", startISO), VANTREL_FIELD("endISO", endISO),
        VANTREL_FIELD("limit", limit))
};

} // namespace vantrel
