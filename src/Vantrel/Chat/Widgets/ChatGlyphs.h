#pragma once
// The chat's named symbols ("arrow.up", "doc.on.doc", ...) as SVG glyphs of our own, tinted
// and rendered at the screen's pixel ratio.

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace vantrel {
class GlyphTable;
}

namespace vantrel::ChatGlyphs {

// The symbols this draws; names it lacks and does not borrow are errors (see GlyphTable).
const GlyphTable &table();
bool has(const QString &name);
// A tinted glyph of `size` points for a device pixel ratio; an empty pixmap for unknown names.
QPixmap pixmap(const QString &name, int size, const QColor &color, qreal devicePixelRatio);
QIcon icon(const QString &name, int size, const QColor &color, qreal devicePixelRatio = 2.0);

} // namespace vantrel::ChatGlyphs
