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

bool VantrelRuntimeState::sessionKeysMatch(const QString &a, const QString &b)
{
    const QString x = a.trimmed();
    const QString y = b.trimmed();
    if (x == y)
        return true;
    const QString shortKey = QStringLiteral("main");
    const QString longKey = QStringLiteral("agent:main:main");
    return (x == shortKey && y == longKey) || (x == longKey && y == shortKey);
}

} // namespace vantrel
