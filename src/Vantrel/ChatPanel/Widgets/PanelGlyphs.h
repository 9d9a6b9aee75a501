#pragma once
// The chat panel's symbols ("xmark", "square.and.pencil", "sparkles", ...) as tinted SVG glyphs
// of our own; names it lacks come from the main window's and the chat's glyphs.

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace vantrel {
class GlyphTable;
}

namespace vantrel::PanelGlyphs {

// The symbols this draws; names it lacks and does not borrow are errors (see GlyphTable).
const GlyphTable &table();
QPixmap pixmap(const QString &name, int size, const QColor &color, qreal devicePixelRatio = 2.0);
QIcon icon(const QString &name, int size, const QColor &color, qreal devicePixelRatio = 2.0);

} // namespace vantrel::PanelGlyphs
