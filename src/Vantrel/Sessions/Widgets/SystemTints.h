#pragma once
// The named colours of the session and usage views, in a light and a dark variant chosen by the
// palette (ReadableColors::isDark: its text lighter than its window; the palette is how the
// desktop's scheme reaches a Qt 6.4 application).

#include <QColor>
#include <QPalette>

namespace vantrel::SystemTints {

enum class Name { green, okGreen, yellow, orange, red, purple, gray };

QColor color(Name name, const QPalette &palette);
// The named colour as text: deepened (or lightened) as far as 4.5:1 on the palette's surfaces
// needs; fills and dots keep color().
QColor text(Name name, const QPalette &palette);
// The palette's text colour at a reduced opacity, as far as it stays readable: secondary labels.
QColor secondary(const QPalette &palette);

} // namespace vantrel::SystemTints
