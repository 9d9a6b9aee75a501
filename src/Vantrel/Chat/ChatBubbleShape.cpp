#include "Vantrel/Chat/ChatBubbleShape.h"

#include <algorithm>

namespace vantrel {

ChatBubbleShape::TailGeometry ChatBubbleShape::tailGeometry(const QRectF &r) const
{
    const double R = cornerRadius;
    TailGeometry g {};
    g.baseY = r.bottom() - std::max(0.45 * R, 6.0);
    g.baseH = std::min(tailBaseHeight, std::max(r.bottom() - r.top() - 2 * R, 4.0));
    g.topY = g.baseY - g.baseH;
    g.midY = (g.baseY + g.topY) / 2;
    return g;
}

QPainterPath ChatBubbleShape::path(const QRectF &rect) const
{
    const QRectF r = rect.adjusted(insetAmount, insetAmount, -insetAmount, -insetAmount);
    const double R = cornerRadius;
    const double W = tailWidth;
    const double minX = r.left(), maxX = r.right(), minY = r.top(), maxY = r.bottom();
    QPainterPath p;
    if (tail == Tail::none) {
        p.addRoundedRect(r, R, R);
        return p;
    }
    const TailGeometry g = tailGeometry(r);
    if (tail == Tail::left) {
        const double bx = minX + W;
        p.moveTo(bx + R, minY);
        p.lineTo(maxX - R, minY);
        p.quadTo(maxX, minY, maxX, minY + R);
        p.lineTo(maxX, maxY - R);
        p.quadTo(maxX, maxY, maxX - R, maxY);
        p.lineTo(bx + R, maxY);
        p.quadTo(bx, maxY, bx, maxY - R);
        p.lineTo(bx, g.baseY);
        p.cubicTo(bx - 0.2 * W, g.baseY - 0.05 * g.baseH, bx - 0.95 * W, g.midY + 0.15 * g.baseH, minX, g.midY);
        p.cubicTo(bx - 0.95 * W, g.midY - 0.15 * g.baseH, bx - 0.2 * W, g.topY + 0.05 * g.baseH, bx, g.topY);
        p.lineTo(bx, minY + R);
        p.quadTo(bx, minY, bx + R, minY);
        return p;
    }
    const double bx = maxX - W;
    p.moveTo(minX + R, minY);
    p.lineTo(bx - R, minY);
    p.quadTo(bx, minY, bx, minY + R);
    p.lineTo(bx, g.topY);
    p.cubicTo(bx + 0.2 * W, g.topY + 0.05 * g.baseH, bx + 0.95 * W, g.midY - 0.15 * g.baseH, maxX, g.midY);
    p.cubicTo(bx + 0.95 * W, g.midY + 0.15 * g.baseH, bx + 0.2 * W, g.baseY - 0.05 * g.baseH, bx, g.baseY);
    p.quadTo(bx, maxY, bx - R, maxY);
    p.lineTo(minX + R, maxY);
    p.quadTo(minX, maxY, minX, maxY - R);
    p.lineTo(minX, minY + R);
    p.quadTo(minX, minY, minX + R, minY);
    return p;
}

} // namespace vantrel
