#include "Vantrel/Support/Widgets/StaticTextLine.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace vantrel {

void StaticTextLine::draw(QPainter &painter, const QRectF &rect, Qt::Alignment alignment, const QString &text)
{
    if (text.isEmpty())
        return;
    if (!m_prepared || m_text.text() != text || m_font != painter.font()) {
        m_text.setTextFormat(Qt::PlainText);
        m_text.setText(text);
        m_font = painter.font();
        m_text.prepare(QTransform(), m_font);
        m_prepared = true;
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
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    painter.setPen(QPen(option.palette.brush(foregroundRole()), painter.pen().widthF()));
    m_line.draw(painter, contentsRect(), QStyle::visualAlignment(layoutDirection(), alignment()), shown);
}

} // namespace vantrel
