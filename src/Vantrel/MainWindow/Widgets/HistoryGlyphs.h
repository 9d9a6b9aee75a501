#pragma once
// The history tab's symbols (cloud, pins, trash, pencil, search, link, save), drawn like the
// main window's others; names the tab does not draw itself come from MainWindowGlyphs.

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace vantrel {
class GlyphTable;
}

namespace vantrel::HistoryGlyphs {

// The symbols this draws; names it lacks and does not borrow are errors (see GlyphTable).
const GlyphTable &table();
QPixmap pixmap(const QString &name, int size, const QColor &color, qreal devicePixelRatio = 2.0);
QIcon icon(const QString &name, int size, const QColor &color, qreal devicePixelRatio = 2.0);

} // namespace vantrel::HistoryGlyphs
