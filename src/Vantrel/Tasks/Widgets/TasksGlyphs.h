#pragma once
// The Tasks tab's symbols ("trash", "paperplane", "clock.fill", ...) as tinted SVG glyphs of our
// own; names it lacks come from the main window's glyphs.

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace vantrel {
class GlyphTable;
}

namespace vantrel::TasksGlyphs {

// The symbols this draws; names it lacks and does not borrow are errors (see GlyphTable).
const GlyphTable &table();
QPixmap pixmap(const QString &name, int size, const QColor &color, qreal devicePixelRatio = 2.0);
QIcon icon(const QString &name, int size, const QColor &color, qreal devicePixelRatio = 2.0);

} // namespace vantrel::TasksGlyphs
