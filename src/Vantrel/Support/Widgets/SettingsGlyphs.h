#pragma once
// The settings panes' symbols ("gearshape", "globe", "lock.shield", ...) as tinted 24 × 24 SVG
// outlines of our own. An unknown name gives an empty pixmap.

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace vantrel {
class GlyphTable;
}

namespace vantrel::SettingsGlyphs {

// The symbols this draws; names it lacks and does not borrow are errors (see GlyphTable).
const GlyphTable &table();
bool has(const QString &name);
QPixmap pixmap(const QString &name, int size, const QColor &color, qreal devicePixelRatio = 2.0);
QIcon icon(const QString &name, int size, const QColor &color);

} // namespace vantrel::SettingsGlyphs
