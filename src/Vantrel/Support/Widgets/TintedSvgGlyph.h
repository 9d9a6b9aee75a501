#pragma once
// Our symbol tables draw black 24 × 24 SVG outlines; this renders one at a size and device
// pixel ratio and tints it with a colour. An optional second drawing is cut out of the result
// (for holes the SVG renderer's masks cannot make).

#include <QByteArray>
#include <QColor>
#include <QPixmap>

namespace vantrel::TintedSvgGlyph {

// Wraps path elements in an SVG document with a 24 × 24 view box.
QByteArray document(const QByteArray &body);
QPixmap render(
    const QByteArray &svg, int size, const QColor &color, qreal devicePixelRatio, const QByteArray &cutOut = {});

} // namespace vantrel::TintedSvgGlyph
