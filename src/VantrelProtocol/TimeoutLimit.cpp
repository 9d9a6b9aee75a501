#include "TimeoutLimit.h"

#include <cmath>
#include <limits>

namespace vantrel::protocol {

std::optional<qint64> timeoutLimitMs(std::optional<qint64> timeoutMs)
{
    if (!timeoutMs || *timeoutMs < 0)
        return std::nullopt;
    return timeoutMs;
}

std::optional<qint64> timeoutLimitMs(std::optional<double> timeoutMs)
{
    if (!timeoutMs || !std::isfinite(*timeoutMs) || *timeoutMs < 0)
        return std::nullopt;
    // Beyond 2^63 ms no timer can run anyway; keep the conversion defined.
    constexpr double largest = 9223372036854775807.0;
    if (*timeoutMs >= largest)
        return std::numeric_limits<qint64>::max();
    return qint64(*timeoutMs);
}

std::optional<qint64> timeoutLimitMs(const AnyCodable *timeoutMs)
{
    if (!timeoutMs)
        return std::nullopt;
    const auto value = timeoutMs->jsonKindValue();
    if (!value)
        return std::nullopt;
    if (value->isInteger())
        return timeoutLimitMs(std::optional<qint64>(value->asInteger()));
    if (value->isDouble())
        return timeoutLimitMs(std::optional<double>(value->asDouble()));
    return std::nullopt;
}

} // namespace vantrel::protocol
