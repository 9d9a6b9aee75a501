#include "Vantrel/Sessions/ContextUsage.h"

#include <algorithm>
#include <cmath>

namespace vantrel::ContextUsage {

double fraction(qint64 usedTokens, qint64 contextTokens)
{
    if (contextTokens < 1)
        return 0;
    return std::clamp(double(usedTokens) / double(contextTokens), 0.0, 1.0);
}

int percent(qint64 usedTokens, qint64 contextTokens)
{
    if (contextTokens < 1)
        return 0;
    // In doubles: used * 100 would overflow for counts near the top of the range.
    const double share = std::min(double(usedTokens) / double(contextTokens), 1.0);
    if (share < 0)
        return 0;
    return int(std::round(share * 100.0));
}

Tint tint(qint64 usedTokens, qint64 contextTokens)
{
    if (contextTokens < 1 || usedTokens < 1)
        return Tint::secondary;
    const int p = percent(usedTokens, contextTokens);
    if (p >= 95)
        return Tint::red;
    if (p >= 80)
        return Tint::orange;
    if (p >= 60)
        return Tint::yellow;
    return Tint::okGreen;
}

QString accessibilityValue(qint64 usedTokens, qint64 contextTokens)
{
    if (contextTokens < 1)
        return QStringLiteral("Unknown context window");
    return QString::number(percent(usedTokens, contextTokens)) + QStringLiteral(" percent used");
}

} // namespace vantrel::ContextUsage
