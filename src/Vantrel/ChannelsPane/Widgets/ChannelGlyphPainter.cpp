#include "Vantrel/ChannelsPane/Widgets/ChannelGlyphPainter.h"

#include <QPainter>
#include <QPainterPath>

namespace vantrel {

namespace {

QPainterPath bubble(const QRectF &r)
{
    QPainterPath path;
    const QRectF body(r.left(), r.top(), r.width(), r.height() * 0.78);
    path.addRoundedRect(body, body.height() * 0.45, body.height() * 0.45);
    QPainterPath tail;
    tail.moveTo(r.left() + r.width() * 0.22, body.bottom() - 1);
    tail.lineTo(r.left() + r.width() * 0.14, r.bottom());
    tail.lineTo(r.left() + r.width() * 0.42, body.bottom() - 1);
    tail.closeSubpath();
    return path.united(tail);
}

} // namespace

QPixmap channelGlyphPixmap(const QString &name, int size, const QColor &color, qreal devicePixelRatio)
{
    QPixmap pixmap(int(size * devicePixelRatio), int(size * devicePixelRatio));
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = size;
    const double line = std::max(1.2, s / 12.0);
    const bool filled = name.endsWith(QLatin1String(".fill"));
    p.setPen(QPen(color, line, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(filled ? QBrush(color) : QBrush(Qt::NoBrush));
    const QRectF r(line, line + s * 0.06, s - 2 * line, s - 2 * line - s * 0.06);

    if (name.startsWith(QLatin1String("paperplane"))) {
        QPainterPath plane;
        plane.moveTo(r.left(), r.center().y() - r.height() * 0.05);
        plane.lineTo(r.right(), r.top());
        plane.lineTo(r.center().x() + r.width() * 0.1, r.bottom());
        plane.lineTo(r.center().x() - r.width() * 0.08, r.center().y() + r.height() * 0.1);
        plane.closeSubpath();
        p.drawPath(plane);
        p.drawLine(
            QPointF(r.center().x() - r.width() * 0.08, r.center().y() + r.height() * 0.1), QPointF(r.right(), r.top()));
    } else if (name.startsWith(QLatin1String("antenna"))) {
        const QPointF c = r.center();
        p.setBrush(color);
        p.drawEllipse(c, line, line);
        p.setBrush(Qt::NoBrush);
        for (const double k : { 0.22, 0.42 }) {
            const QRectF arc(c.x() - r.width() * k, c.y() - r.height() * k, 2 * r.width() * k, 2 * r.height() * k);
            p.drawArc(arc, -45 * 16, 90 * 16);
            p.drawArc(arc, 135 * 16, 90 * 16);
        }
    } else if (name.startsWith(QLatin1String("bubble.left.and"))) {
        const QRectF back(r.left() + r.width() * 0.3, r.top(), r.width() * 0.7, r.height() * 0.65);
        p.drawPath(bubble(back));
        const QRectF front(r.left(), r.top() + r.height() * 0.3, r.width() * 0.7, r.height() * 0.7);
        p.setBrush(filled ? QBrush(color) : QBrush(Qt::transparent));
        p.drawPath(bubble(front));
    } else if (name.startsWith(QLatin1String("phone"))) {
        p.drawRoundedRect(QRectF(r.center().x() - r.width() * 0.3, r.top(), r.width() * 0.6, r.height()), 3, 3);
    } else if (name == QLatin1String("envelope")) {
        const QRectF body(r.left(), r.top() + r.height() * 0.15, r.width(), r.height() * 0.7);
        p.drawRect(body);
        p.drawPolyline(QPolygonF { body.topLeft(), QPointF(body.center().x(), body.center().y()), body.topRight() });
    } else if (name == QLatin1String("globe")) {
        p.drawEllipse(r);
        p.drawEllipse(QRectF(r.center().x() - r.width() * 0.22, r.top(), r.width() * 0.44, r.height()));
        p.drawLine(QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()));
    } else if (name == QLatin1String("number")) {
        for (const double k : { 0.35, 0.65 }) {
            p.drawLine(
                QPointF(r.left() + r.width() * k, r.top()), QPointF(r.left() + r.width() * (k - 0.1), r.bottom()));
            p.drawLine(QPointF(r.left(), r.top() + r.height() * k), QPointF(r.right(), r.top() + r.height() * k));
        }
    } else if (name == QLatin1String("person.2")) {
        for (const double dx : { 0.0, 0.35 }) {
            const double x = r.left() + r.width() * dx;
            p.drawEllipse(QRectF(x + r.width() * 0.12, r.top(), r.width() * 0.36, r.height() * 0.4));
            p.drawArc(QRectF(x, r.top() + r.height() * 0.5, r.width() * 0.6, r.height()), 0, 180 * 16);
        }
    } else if (name == QLatin1String("lock.shield")) {
        QPainterPath shield;
        shield.moveTo(r.center().x(), r.top());
        shield.lineTo(r.right(), r.top() + r.height() * 0.2);
        shield.quadTo(r.right(), r.bottom() - r.height() * 0.2, r.center().x(), r.bottom());
        shield.quadTo(r.left(), r.bottom() - r.height() * 0.2, r.left(), r.top() + r.height() * 0.2);
        shield.closeSubpath();
        p.drawPath(shield);
    } else {
        p.drawPath(bubble(r));
        if (name == QLatin1String("ellipsis.bubble")) {
            p.setBrush(color);
            for (const double k : { 0.3, 0.5, 0.7 })
                p.drawEllipse(QPointF(r.left() + r.width() * k, r.top() + r.height() * 0.39), line * 0.6, line * 0.6);
        }
    }
    return pixmap;
}

} // namespace vantrel
