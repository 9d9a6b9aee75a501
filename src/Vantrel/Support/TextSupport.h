#pragma once
// Small text utilities shared across the application.

#include "VantrelKit/Text/NonEmptyText.h"

#include <QString>

#include <optional>

namespace vantrel {

namespace TextSummarySupport {
// The last non-empty line, inner white space collapsed, cut to `maxLength` characters with
// "…" when longer. `maxLength` below 1 counts as 1.
std::optional<QString> summarizeLastLine(const QString &text, int maxLength);
} // namespace TextSummarySupport

namespace DurationFormattingSupport {
// "999ms", "59s", "60m", "48h", "2d": the unit is chosen before rounding.
QString conciseDuration(qint64 ms);
} // namespace DurationFormattingSupport

namespace PathDisplaySupport {
// A path as a person reads it: the home folder (`home`, else the user's) written "~".
QString abbreviatingHome(const QString &path, const QString &home = QString());
} // namespace PathDisplaySupport

} // namespace vantrel
