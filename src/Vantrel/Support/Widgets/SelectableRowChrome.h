#pragma once
// The look of a row in a list of mutually exclusive choices: 10 px padding left and right and
// 8 px top and bottom, full width, and behind it a rounded rectangle (radius 10) filled with
// the accent colour at 12 % when selected, else the secondary colour at 8 % when hovered, else
// nothing; a selected row also gets a 1 px accent border at 45 %. Selected wins over hovered.

#include <QMargins>
#include <QPalette>
#include <QRectF>

class QPainter;

namespace vantrel::SelectableRowChrome {

inline constexpr QMargins padding { 10, 8, 10, 8 };

void paint(QPainter &painter, const QRectF &rect, const QPalette &palette, bool selected, bool hovered);

} // namespace vantrel::SelectableRowChrome
