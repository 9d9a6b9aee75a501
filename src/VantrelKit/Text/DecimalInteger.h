#pragma once
// Whole numbers written by people and other programs (ports in settings, flags and
// addresses): an optional sign and ASCII digits only, nothing around them. Stricter than
// QString::toLongLong, which also takes white space and other bases' prefixes on request.

#include <QString>

#include <optional>

namespace vantrel {

// Absent for anything else, and for a value outside the 64-bit range.
std::optional<qint64> parseDecimalInteger(const QString &text);

} // namespace vantrel
