#pragma once
// Colours given as hexadecimal text ("#RRGGBB" or "RRGGBB").

#include <QColor>
#include <QString>

#include <optional>

namespace vantrel::ColorHexSupport {

// Exactly six hexadecimal digits after an optional "#", in sRGB with full opacity.
std::optional<QColor> color(const std::optional<QString> &hex);

} // namespace vantrel::ColorHexSupport
