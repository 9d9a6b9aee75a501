#include "Vantrel/Sessions/SessionRecords.h"

#include <charconv>
#include <cmath>

namespace vantrel {

SessionKind sessionKindFrom(const QString &key)
{
    if (key == QLatin1String("global"))
        return SessionKind::global;
    if (key.startsWith(QLatin1String("group:")) || key.contains(QLatin1String(":group:"))
        || key.contains(QLatin1String(":channel:")))
        return SessionKind::group;
    if (key == QLatin1String("unknown"))
        return SessionKind::unknown;
    return SessionKind::direct;
}

QString SessionTokenStats::formatKTokens(qint64 value)
{
    if (value < 1000)
        return QString::number(value);
    // printf's "%.1f"/"%.0f" rounding, with a point whatever the user's LC_NUMERIC.
    char buffer[64];
    const auto written = std::to_chars(
        buffer, buffer + sizeof buffer - 1, double(value) / 1000.0, std::chars_format::fixed, value < 10000 ? 1 : 0);
    *written.ptr = 'k';
    return QString::fromLatin1(buffer, written.ptr + 1 - buffer);
}

QStringList SessionRow::flagLabels() const
{
    QStringList labels;
    if (thinkingLevel)
        labels << QStringLiteral("think ") + *thinkingLevel;
    if (verboseLevel)
        labels << QStringLiteral("verbose ") + *verboseLevel;
    if (systemSent)
        labels << QStringLiteral("system sent");
    if (abortedLastRun)
        labels << QStringLiteral("aborted");
    return labels;
}

QString relativeAge(const std::optional<QDateTime> &from, const QDateTime &now)
{
    if (!from || !from->isValid() || !now.isValid())
        return QStringLiteral("unknown");
    // Whole milliseconds between two valid dates always fit; a date in the future is "just now".
    const double seconds = double(from->msecsTo(now)) / 1000.0;
    if (seconds < 60)
        return QStringLiteral("just now");
    const double minutes = std::round(seconds / 60.0);
    if (minutes <= 59)
        return QString::number(qint64(minutes)) + QStringLiteral("m ago");
    const double hours = std::round(minutes / 60.0);
    if (hours <= 47)
        return QString::number(qint64(hours)) + QStringLiteral("h ago");
    return QString::number(qint64(std::round(hours / 24.0))) + QStringLiteral("d ago");
}

} // namespace vantrel
