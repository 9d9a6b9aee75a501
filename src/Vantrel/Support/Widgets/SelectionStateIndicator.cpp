#include "SelectionStateIndicator.h"

#include <QPainter>
#include <QPainterPath>

namespace vantrel {

SelectionStateIndicator::SelectionStateIndicator(QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SelectionStateIndicator::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

void SelectionStateIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    if (m_selected) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette().color(QPalette::Highlight));
        painter.drawEllipse(circle);
        QPen tick(palette().color(QPalette::HighlightedText), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(tick);
        painter.setBrush(Qt::NoBrush);
        const QPointF c = circle.center();
        const qreal r = circle.width() / 2;
        QPainterPath path(QPointF(c.x() - r * 0.45, c.y() + r * 0.02));
        path.lineTo(c.x() - r * 0.1, c.y() + r * 0.35);
        path.lineTo(c.x() + r * 0.45, c.y() - r * 0.3);
        painter.drawPath(path);
        return;
    }
    QColor secondary = palette().color(QPalette::WindowText);
    secondary.setAlphaF(0.55);
    QPen pen(secondary, 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(circle);
    const QPointF c = circle.center();
    const qreal r = circle.width() / 2;
    painter.drawLine(QPointF(c.x() - r * 0.45, c.y()), QPointF(c.x() + r * 0.4, c.y()));
    painter.drawLine(QPointF(c.x() + r * 0.4, c.y()), QPointF(c.x() + r * 0.05, c.y() - r * 0.35));
    painter.drawLine(QPointF(c.x() + r * 0.4, c.y()), QPointF(c.x() + r * 0.05, c.y() + r * 0.35));
}

} // namespace vantrel
