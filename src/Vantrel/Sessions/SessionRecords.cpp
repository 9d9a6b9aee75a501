#include "Vantrel/Sessions/SessionRecords.h"

namespace vantrel {

QString SessionTokenStats::formatKTokens(qint64 value)
{
    if (value < 1000)
        return QString::number(value);
    const double k = double(value) / 1000.0;
    if (value < 10000)
        return QString::number(k, 'f', 1) + QLatin1Char('k');
    return QString::number(k, 'f', 0) + QLatin1Char('k');
}

} // namespace vantrel
