#pragma once
// Small monochrome glyphs of our own, named like the symbols the menus and badges ask for.
// Each is an SVG drawn in black on a 24 x 24 view box; callers tint them.

#include <QColor>
#include <QImage>
#include <QString>

namespace vantrel::StatusGlyphs {

bool has(const QString &symbolName);
// The glyph in the colour, fitted into size x size pixels; a null image for unknown names.
QImage render(const QString &symbolName, int size, const QColor &color);
// The same for a size x size label on a screen of device pixel ratio `dpr`: drawn at the size
// in device pixels, rounded to the nearest, and marked with the ratio.
QImage renderScaled(const QString &symbolName, int size, qreal dpr, const QColor &color);

} // namespace vantrel::StatusGlyphs
