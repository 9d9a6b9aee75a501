#include "Vantrel/StatusItem/RelativeAge.h"

namespace vantrel {

QString age(const QDateTime &from, const QDateTime &now)
{
    // Milliseconds to whole seconds, truncated toward zero.
    return ageFromSeconds(from.msecsTo(now) / 1000);
}

QString ageFromSeconds(qint64 s)
{
    if (s < 60)
        return QStringLiteral("just now");
    if (s < 120)
        return QStringLiteral("1 minute ago");
    if (s < 3600)
        return QString::number(s / 60) + QStringLiteral("m ago");
    if (s < 7200)
        return QStringLiteral("1 hour ago");
    if (s < 86400)
        return QString::number(s / 3600) + QStringLiteral("h ago");
    if (s < 172800)
        return QStringLiteral("yesterday");
    return QString::number(s / 86400) + QStringLiteral("d ago");
}

} // namespace vantrel
