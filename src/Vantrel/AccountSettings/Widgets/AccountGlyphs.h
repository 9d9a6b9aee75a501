#pragma once
// The account pane's and sign-in page's symbols ("mic.fill", "envelope.fill", ...) as tinted
// SVG glyphs of our own, sharp at any device pixel ratio; names it lacks come from the main
// window's glyphs.

#include <QColor>
#include <QPixmap>
#include <QString>

namespace vantrel {
class GlyphTable;
}

namespace vantrel::AccountGlyphs {

// The symbols this draws; names it lacks and does not borrow are errors (see GlyphTable).
const GlyphTable &table();
bool has(const QString &name);
QPixmap pixmap(const QString &name, int size, const QColor &color, qreal devicePixelRatio);

} // namespace vantrel::AccountGlyphs
