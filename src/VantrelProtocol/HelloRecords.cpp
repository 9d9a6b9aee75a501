#include "HelloRecords.h"

#include <cmath>

namespace vantrel::protocol {

std::optional<double> HelloOk::tickIntervalMs() const
{
    const auto it = policy.find(QStringLiteral("tickIntervalMs"));
    if (it == policy.end())
        return std::nullopt;
    const auto value = it->second.jsonKindValue();
    if (!value)
        return std::nullopt;
    double interval = 0;
    if (value->isDouble())
        interval = value->asDouble();
    else if (value->isInteger())
        interval = double(value->asInteger());
    else
        return std::nullopt;
    if (!std::isfinite(interval) || interval <= 0)
        return std::nullopt;
    return interval;
}

} // namespace vantrel::protocol
