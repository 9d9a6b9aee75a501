#pragma once
// Short English text for the time since a past moment ("just now", "5m ago", "yesterday").
// Pure: callers pass the current time.

#include <QDateTime>
#include <QString>

namespace vantrel {

QString age(const QDateTime &from, const QDateTime &now);
// The same from a whole-second interval (negative: from lies in the future).
QString ageFromSeconds(qint64 seconds);

} // namespace vantrel
