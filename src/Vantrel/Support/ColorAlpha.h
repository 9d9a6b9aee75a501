#pragma once
// A colour's opacity set or scaled: the one home of these for every view (whether a palette is
// a dark one lives beside the contrast rules, ReadableColors::isDark).

#include <QColor>

#include <algorithm>

namespace vantrel {

// `color` at the opacity `alpha` (0 to 1), whatever its own.
inline QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return color;
}

// `color` with its own opacity multiplied by `factor` (0 to 1): a translucent colour stays
// that much fainter.
inline QColor withAlphaScaled(QColor color, double factor)
{
    color.setAlphaF(float(std::clamp(color.alphaF() * factor, 0.0, 1.0)));
    return color;
}

} // namespace vantrel
