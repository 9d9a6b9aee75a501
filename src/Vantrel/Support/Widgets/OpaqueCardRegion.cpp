#include "Vantrel/Support/Widgets/OpaqueCardRegion.h"

#include <QList>
#include <QRectF>

#include <algorithm>
#include <cmath>

namespace vantrel::OpaqueCardRegion {

QRegion inside(const QRect &box, qreal radius, qreal outline)
{
    // The fill alone lies within the outline's inner edge: the box less the outline, its corners
    // rounded by the radius less half the outline. Half a pixel more is left to the edge, for
    // the rasteriser's antialiasing and the corners' curve approximation.
    constexpr qreal clearance = 0.5;
    const qreal inset = outline + clearance;
    const QRectF fill = QRectF(box).adjusted(inset, inset, -inset, -inset);
    if (fill.width() <= 0 || fill.height() <= 0)
        return {};
    const qreal r = std::clamp(radius - outline / 2 - clearance, 0.0, std::min(fill.width(), fill.height()) / 2);
    const qreal left = fill.left() + r;
    const qreal right = fill.right() - r;
    const qreal top = fill.top() + r;
    const qreal bottom = fill.bottom() - r;
    QList<QRect> rows;
    for (int y = int(std::ceil(fill.top())); y + 1 <= fill.bottom(); ++y) {
        // How far the row's farthest edge reaches into a corner's arc.
        const qreal into = std::max({ top - y, (y + 1) - bottom, 0.0 });
        if (into > r)
            continue;
        const qreal reach = std::sqrt(r * r - into * into);
        const int from = int(std::ceil(left - reach));
        const int to = int(std::floor(right + reach)); // exclusive
        if (to <= from)
            continue;
        if (!rows.isEmpty() && rows.last().left() == from && rows.last().right() == to - 1
            && rows.last().bottom() == y - 1)
            rows.last().setBottom(y);
        else
            rows.append(QRect(from, y, to - from, 1));
    }
    QRegion region;
    region.setRects(rows.constData(), int(rows.size()));
    return region;
}

} // namespace vantrel::OpaqueCardRegion
