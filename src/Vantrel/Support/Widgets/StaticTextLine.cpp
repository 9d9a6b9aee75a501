#include "Vantrel/Support/Widgets/StaticTextLine.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include <cmath>

namespace vantrel {

void StaticTextLine::draw(QPainter &painter, const QRectF &rect, Qt::Alignment alignment, const QString &text)
{
    if (text.isEmpty()) {
        m_lastBox = QRectF();
        return;
    }
    if (!m_prepared || m_text.text() != text || m_font != painter.font()) {
        m_text.setTextFormat(Qt::PlainText);
        m_text.setText(text);
        m_font = painter.font();
        m_text.prepare(QTransform(), m_font);
        m_prepared = true;
        ++m_layouts;
    }
    // Placed as drawText places one line: its natural width and its font's height within the
    // rectangle, and cut at the rectangle's edges.
    const QSizeF size(m_text.size().width(), QFontMetricsF(m_font).height());
    qreal x = rect.x();
    if (alignment & Qt::AlignRight)
        x += rect.width() - size.width();
    else if (alignment & Qt::AlignHCenter)
        x += (rect.width() - size.width()) / 2;
    qreal y = rect.y();
    if (alignment & Qt::AlignBottom)
        y += rect.height() - size.height();
    else if (alignment & Qt::AlignVCenter)
        y += (rect.height() - size.height()) / 2;
    m_lastBox = QRectF(QPointF(x, y), size) & rect;
    const bool overflows = !rect.contains(QRectF(QPointF(x, y), size));
    if (overflows) {
        painter.save();
        painter.setClipRect(rect, Qt::IntersectClip);
    }
    painter.drawStaticText(QPointF(x, y), m_text);
    if (overflows)
        painter.restore();
}

void StaticTextLabel::paintEvent(QPaintEvent *event)
{
    const QString shown = text();
    const bool oneLine = textFormat() == Qt::PlainText && !wordWrap() && !shown.contains(QLatin1Char('\n'));
    if (!oneLine || !isEnabled() || frameWidth() != 0 || margin() != 0 || indent() > 0 || !pixmap().isNull()) {
        QLabel::paintEvent(event);
        return;
    }
    const QRect area = contentsRect();
    const Qt::Alignment aligned = QStyle::visualAlignment(layoutDirection(), alignment());
    if (shown == m_drawnText && area == m_drawnIn && aligned == m_drawnAlignment && font() == m_drawnFont) {
        // Glyphs reach somewhat beyond their line's box (accents, overhangs): half a line more
        // on every side is left to the text.
        const QRectF box = m_line.lastBox();
        const int reach = int(std::ceil(box.height() / 2)) + 2;
        if (!event->region().intersects(box.toAlignedRect().adjusted(-reach, -reach, reach, reach)))
            return;
    }
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    painter.setPen(QPen(option.palette.brush(foregroundRole()), painter.pen().widthF()));
    m_line.draw(painter, area, aligned, shown);
    m_drawnText = shown;
    m_drawnIn = area;
    m_drawnAlignment = aligned;
    m_drawnFont = font();
}

} // namespace vantrel
