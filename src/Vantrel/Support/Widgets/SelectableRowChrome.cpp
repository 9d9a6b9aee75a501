#include "Vantrel/Support/Widgets/SelectableRowChrome.h"

#include <QPainter>
#include <QPainterPath>

namespace vantrel::SelectableRowChrome {

void paint(QPainter &painter, const QRectF &rect, const QPalette &palette, bool selected, bool hovered)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The border is drawn inside the edge.
    const QRectF inner = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(inner, 10, 10);
    QColor accent = palette.color(QPalette::Highlight);
    if (selected) {
        QColor fill = accent;
        fill.setAlphaF(0.12);
        painter.fillPath(shape, fill);
        QColor border = accent;
        border.setAlphaF(0.45);
        painter.strokePath(shape, QPen(border, 1));
    } else if (hovered) {
        QColor fill = palette.color(QPalette::WindowText);
        fill.setAlphaF(0.08);
        painter.fillPath(shape, fill);
    }
    painter.restore();
}

} // namespace vantrel::SelectableRowChrome
