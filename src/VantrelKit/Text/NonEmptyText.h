#pragma once
// The one "trimmed text, or nothing when only white space is left" rule that names, tokens,
// codes and labels from outside go through before they are used.

#include <QString>

#include <optional>

namespace vantrel {

// The text trimmed of white space and line breaks, or nothing when nothing is left.
std::optional<QString> nonEmpty(const QString &text);
// The same for a text that may be absent.
std::optional<QString> nonEmpty(const std::optional<QString> &text);

} // namespace vantrel
