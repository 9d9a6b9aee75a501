// The chat's painting helpers (see ChatWidgetSupport.h): rounded panels, borders and soft
// shadows, drawn from nine-slice pictures made once per look.
#include "Vantrel/Chat/Widgets/ChatWidgetSupport.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QScrollArea>

#include <cmath>
#include <functional>
#include <optional>
#include <type_traits>

namespace vantrel {

namespace ChatPaint {
void softShadow(QPainter &painter, const QPainterPath &path, const QColor &color, qreal radius, QPointF offset)
{
    // A few widening translucent strokes: cheap enough for thousands of bubbles.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(offset);
    const int steps = 3;
    for (int i = steps; i >= 1; --i) {
        QColor c = color;
        c.setAlphaF(float(color.alphaF() / (steps + 1)));
        painter.setPen(QPen(c, radius * i / steps, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    }
    painter.restore();
}
namespace {

// The key of a picture made once per look: the bytes of the numbers it is drawn from, after our
// prefix and a letter for the kind of picture. Formatting the numbers (through the locale) for
// every panel the list paints as it scrolls costs more than drawing the panel from its picture.
template<typename... Values> QString pictureKey(char16_t kind, Values... values)
{
    static_assert(((std::is_arithmetic_v<Values> && sizeof(Values) % sizeof(char16_t) == 0) && ...));
    static const QString prefix = QStringLiteral("vantrel-chat-picture:");
    QString key;
    key.reserve(prefix.size() + 1 + qsizetype(((sizeof(Values) / sizeof(char16_t)) + ...)));
    key.append(prefix);
    key.append(QChar(kind));
    const auto add = [&key](const auto &value) {
        key.append(
            QStringView(reinterpret_cast<const char16_t *>(&value), qsizetype(sizeof(value) / sizeof(char16_t))));
    };
    (add(values), ...);
    return key;
}

quint64 colourKey(const QColor &colour)
{
    return quint64(colour.rgba64());
}

// Qt's raster engine hands a translucent fill of more than about a hundred rows to its thread
// pool and waits for the threads: on a busy machine waking them costs more than filling a
// bubble's width here, and the list fills every tall bubble in view as it scrolls. In bands of
// fewer rows (the same pixels) the fill stays on this thread.
void fillInBands(QPainter &painter, QRect rect, const QColor &color)
{
    if (painter.hasClipping())
        rect &= painter.clipBoundingRect().toAlignedRect();
    constexpr int band = 64;
    for (int top = rect.top(); top <= rect.bottom(); top += band)
        painter.fillRect(QRect(rect.left(), top, rect.width(), std::min(band, rect.bottom() - top + 1)), color);
}

// A picture drawn once and then over rectangles of any size. Along an axis where the target is
// at least the picture's size, the first and last `margin` pixels are copied as they are and the
// run between is stretched from the picture's middle (which must be the same all along); along
// an axis where it is smaller, target and picture are equally long and copied as they are.
// Stretching both ways, only the `edge` pixels next to each side are copied between the
// corners (what lies further in is the same all over: `inside`, or nothing).
struct NineSlice
{
    QPixmap tile;
    QSize size; // logical
    int margin = 0;
    int edge = 0;
    bool stretchX = false;
    bool stretchY = false;

    void draw(QPainter &painter, const QRect &target, qreal dpr, const std::optional<QColor> &inside) const
    {
        const auto copy = [&](const QRect &to, const QRect &from) {
            if (to.width() > 0 && to.height() > 0)
                painter.drawPixmap(
                    QRectF(to), tile, QRectF(from.x() * dpr, from.y() * dpr, from.width() * dpr, from.height() * dpr));
        };
        const int x = target.x(), y = target.y(), w = target.width(), h = target.height();
        const int tw = size.width(), th = size.height(), m = margin;
        if (!stretchX && !stretchY) {
            copy(target, QRect(QPoint(), size));
        } else if (!stretchY) {
            copy(QRect(x, y, m, h), QRect(0, 0, m, th));
            copy(QRect(x + m, y, w - 2 * m, h), QRect(m, 0, tw - 2 * m, th));
            copy(QRect(x + w - m, y, m, h), QRect(tw - m, 0, m, th));
        } else if (!stretchX) {
            copy(QRect(x, y, w, m), QRect(0, 0, tw, m));
            copy(QRect(x, y + m, w, h - 2 * m), QRect(0, m, tw, th - 2 * m));
            copy(QRect(x, y + h - m, w, m), QRect(0, th - m, tw, m));
        } else {
            const int e = edge;
            copy(QRect(x, y, m, m), QRect(0, 0, m, m));
            copy(QRect(x + w - m, y, m, m), QRect(tw - m, 0, m, m));
            copy(QRect(x, y + h - m, m, m), QRect(0, th - m, m, m));
            copy(QRect(x + w - m, y + h - m, m, m), QRect(tw - m, th - m, m, m));
            copy(QRect(x + m, y, w - 2 * m, e), QRect(m, 0, tw - 2 * m, e));
            copy(QRect(x + m, y + h - e, w - 2 * m, e), QRect(m, th - e, tw - 2 * m, e));
            copy(QRect(x, y + m, e, h - 2 * m), QRect(0, m, e, th - 2 * m));
            copy(QRect(x + w - e, y + m, e, h - 2 * m), QRect(tw - e, m, e, th - 2 * m));
            if (inside) {
                fillInBands(painter, QRect(x + e, y + m, w - 2 * e, h - 2 * m), *inside);
                painter.fillRect(QRect(x + m, y + e, w - 2 * m, m - e), *inside);
                painter.fillRect(QRect(x + m, y + h - m, w - 2 * m, m - e), *inside);
            }
        }
    }
};

// How long a nine-slice picture is along an axis where the target is `length` long: `run` when
// that is at least `run` (the axis stretches), the target's own length otherwise; nothing when
// the target cannot be copied pixel for pixel (a fractional length).
std::optional<int> sliceLength(qreal length, int run)
{
    if (length >= run)
        return run;
    if (length <= 0 || length != std::round(length))
        return std::nullopt;
    return int(length);
}

} // namespace

void softShadowRoundedRect(
    QPainter &painter, const QRectF &rect, qreal cornerRadius, const QColor &color, qreal radius, QPointF offset)
{
    const int corner = int(std::ceil(cornerRadius));
    const int pad = int(std::ceil(radius / 2)) + 1;
    // The tile's rounded rectangle: two corners and a two-pixel straight run each way.
    const int inner = 2 * corner + 4;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const std::optional<int> width = sliceLength(rect.width(), inner);
    const std::optional<int> height = sliceLength(rect.height(), inner);
    const QPointF at = rect.topLeft() + offset;
    // Off the pixel grid the tile would not match: stroke the rectangle as it is.
    if (!width || !height || dpr != std::round(dpr) || at != at.toPoint()) {
        QPainterPath path;
        path.addRoundedRect(rect, cornerRadius, cornerRadius);
        softShadow(painter, path, color, radius, offset);
        return;
    }
    // A rectangle shorter (or narrower) than the tile has a tile of its own height (width): its
    // corners are rounded to less than the radius.
    const QString key = pictureKey(u'S', cornerRadius, radius, colourKey(color), dpr, *width, *height);
    NineSlice slice;
    slice.size = QSize(*width, *height) + QSize(2 * pad, 2 * pad);
    slice.margin = pad + corner + 1; // the corner with its pad
    // Past the widest stroke (and its antialiasing) the shadow's edges are empty.
    slice.edge = std::min(slice.margin, 2 * pad + 1);
    slice.stretchX = *width == inner;
    slice.stretchY = *height == inner;
    if (!QPixmapCache::find(key, &slice.tile)) {
        slice.tile = QPixmap(slice.size * dpr);
        slice.tile.setDevicePixelRatio(dpr);
        slice.tile.fill(Qt::transparent);
        QPainter tilePainter(&slice.tile);
        QPainterPath path;
        path.addRoundedRect(QRectF(pad, pad, *width, *height), cornerRadius, cornerRadius);
        softShadow(tilePainter, path, color, radius, QPointF());
        tilePainter.end();
        QPixmapCache::insert(key, slice.tile);
    }
    // The middle lies under the bubble and is left out.
    const QRect target
        = QRect(at.toPoint(), QSize(int(rect.width()), int(rect.height()))).adjusted(-pad, -pad, pad, pad);
    slice.draw(painter, target, dpr, std::nullopt);
}

namespace {

// Paints `paint` (a drawing within `pad` of a rectangle, the same for every rectangle of a size
// class) over `rect`: from a nine-slice picture made once per `look` when the rectangle lies on
// the pixel grid, as it is otherwise. See NineSlice for `margin`, `edge` and `inside`.
void paintSliced(QPainter &painter, const QRectF &rect, const QString &look, int pad, int margin, int edge,
    const std::optional<QColor> &inside, const std::function<void(QPainter &, const QRectF &)> &paint)
{
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const int run = 2 * (margin - pad) + 2;
    const std::optional<int> width = sliceLength(rect.width(), run);
    const std::optional<int> height = sliceLength(rect.height(), run);
    if (!width || !height || dpr != std::round(dpr) || rect.topLeft() != rect.topLeft().toPoint()) {
        painter.save();
        paint(painter, rect);
        painter.restore();
        return;
    }
    const QString key = look + pictureKey(u's', dpr, *width, *height);
    NineSlice slice;
    slice.size = QSize(*width, *height) + QSize(2 * pad, 2 * pad);
    slice.margin = margin;
    slice.edge = edge;
    slice.stretchX = *width == run;
    slice.stretchY = *height == run;
    if (!QPixmapCache::find(key, &slice.tile)) {
        slice.tile = QPixmap(slice.size * dpr);
        slice.tile.setDevicePixelRatio(dpr);
        slice.tile.fill(Qt::transparent);
        QPainter tilePainter(&slice.tile);
        paint(tilePainter, QRectF(pad, pad, *width, *height));
        tilePainter.end();
        QPixmapCache::insert(key, slice.tile);
    }
    slice.draw(painter, rect.toAlignedRect().adjusted(-pad, -pad, pad, pad), dpr, inside);
}

} // namespace

void roundedPanel(
    QPainter &painter, const QRectF &rect, qreal radius, const QColor &fill, const QColor &stroke, qreal strokeWidth)
{
    const bool stroked = stroke.alpha() > 0 && strokeWidth > 0;
    const QString look = pictureKey(
        u'P', radius, colourKey(fill), stroked ? colourKey(stroke) : quint64(0), stroked ? strokeWidth : qreal(0));
    // Inside the stroke (and the edge's antialiasing) the fill alone.
    const int edge = stroked ? int(std::ceil(strokeWidth)) + 1 : 1;
    paintSliced(painter, rect, look, 0, int(std::ceil(radius)) + 2, edge, fill, [&](QPainter &p, const QRectF &r) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(r, radius, radius);
        if (stroked) {
            const qreal half = strokeWidth / 2;
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(stroke, strokeWidth));
            p.drawRoundedRect(r.adjusted(half, half, -half, -half), radius - half, radius - half);
        }
    });
}

void roundedBorder(QPainter &painter, const QRectF &rect, qreal cornerRadius, const QColor &color, qreal width)
{
    const QString look = pictureKey(u'B', cornerRadius, colourKey(color), width);
    paintSliced(painter, rect, look, 0, int(std::ceil(cornerRadius)) + 2, int(std::ceil(width)) + 1, std::nullopt,
        [&](QPainter &p, const QRectF &r) {
            p.setRenderHint(QPainter::Antialiasing);
            QPainterPath edge;
            const qreal half = width / 2;
            edge.addRoundedRect(r.adjusted(half, half, -half, -half), cornerRadius, cornerRadius);
            p.setPen(QPen(color, width));
            p.setBrush(Qt::NoBrush);
            p.drawPath(edge);
        });
}

void shadowedRoundedPanel(QPainter &painter, const QRectF &rect, qreal cornerRadius, const QColor &fill,
    const QColor &border, qreal borderWidth, const QColor &shadow, qreal shadowRadius, QPointF shadowOffset)
{
    const int corner = int(std::ceil(cornerRadius));
    const int reach = int(std::ceil(std::max(std::abs(shadowOffset.x()), std::abs(shadowOffset.y()))));
    const int spread = int(std::ceil(shadowRadius / 2));
    const int pad = spread + 1 + reach;
    const QString look = pictureKey(u'H', cornerRadius, colourKey(fill), colourKey(border), borderWidth,
        colourKey(shadow), shadowRadius, shadowOffset.x(), shadowOffset.y());
    // The corners end past the corner, the shadow moved by its offset and the widest shadow
    // stroke (with its antialiasing); along the edges, past the shadow and the border the fill
    // is alone.
    const int margin = pad + corner + reach + spread + 2;
    const int edge = pad + reach + spread + 2;
    paintSliced(painter, rect, look, pad, margin, edge, fill, [&](QPainter &p, const QRectF &r) {
        p.setRenderHint(QPainter::Antialiasing);
        softShadowRoundedRect(p, r, cornerRadius, shadow, shadowRadius, shadowOffset);
        QPainterPath outline;
        outline.addRoundedRect(r, cornerRadius, cornerRadius);
        p.fillPath(outline, fill);
        roundedBorder(p, r, cornerRadius, border, borderWidth);
    });
}
void clearBackground(QScrollArea *area, QWidget *content)
{
    QPalette p = area->palette();
    p.setColor(QPalette::Window, Qt::transparent);
    p.setColor(QPalette::Base, Qt::transparent);
    area->setPalette(p);
    area->setAutoFillBackground(false);
    area->viewport()->setPalette(p);
    area->viewport()->setAutoFillBackground(false);
    if (content) {
        content->setPalette(p);
        content->setAutoFillBackground(false);
    }
}

} // namespace ChatPaint

} // namespace vantrel
