#pragma once
// Style sheets made from the palette a widget is painted with. A style sheet's own palette(...)
// reads the application's palette, not the widget's: inside the app's dark windows a light
// desktop's pure blue link (2.3:1) and white field colour (a white list under near-white words).
// Here the sheet is made from the palette around the widget (its parent's: the window's once it
// is in one) and made again whenever that palette changes.

#include <QPalette>
#include <QString>

#include <functional>

class QWidget;

namespace vantrel::PaletteStyleSheet {

// Sets `widget`'s style sheet to `sheet` of the palette around it, now and whenever it changes.
void set(QWidget *widget, std::function<QString(const QPalette &around)> sheet);

} // namespace vantrel::PaletteStyleSheet
