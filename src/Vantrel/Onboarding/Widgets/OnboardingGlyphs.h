#pragma once
// Onboarding's symbols ("bolt.fill", "desktopcomputer", "lock.shield.fill", "chevron.left",
// "circle", "largecircle.fill.circle", ...) as tinted SVG glyphs of our own; names it lacks
// come from the main window's glyphs.

#include <QColor>
#include <QPixmap>
#include <QString>

namespace vantrel {
class GlyphTable;
}

namespace vantrel::OnboardingGlyphs {

// The symbols this draws; names it lacks and does not borrow are errors (see GlyphTable).
const GlyphTable &table();
QPixmap pixmap(const QString &name, int size, const QColor &color, qreal devicePixelRatio);

} // namespace vantrel::OnboardingGlyphs
