#include "Vantrel/Support/GatewayNumbers.h"

#include <cmath>
#include <limits>

namespace vantrel::GatewayNumbers {

std::optional<QDateTime> dateFromEpochMs(double ms)
{
    // QDateTime spans roughly +-292 million years; stay well inside that and inside qint64.
    constexpr double limit = 8.64e18 / 2;
    if (!std::isfinite(ms) || std::fabs(ms) > limit)
        return std::nullopt;
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(qint64(std::floor(ms)), Qt::UTC);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

qint64 saturatingAdd(qint64 a, qint64 b)
{
    qint64 sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return sum;
}

qint64 saturatingMul(qint64 a, qint64 b)
{
    qint64 product = 0;
    if (__builtin_mul_overflow(a, b, &product))
        return (a < 0) != (b < 0) ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    return product;
}

qint64 roundClamped(double value, qint64 low, qint64 high)
{
    if (std::isnan(value))
        return low;
    const double rounded = std::round(value); // halves away from zero
    if (rounded <= double(low))
        return low;
    if (rounded >= double(high))
        return high;
    return qint64(rounded);
}

} // namespace vantrel::GatewayNumbers
