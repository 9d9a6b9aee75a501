#include "Vantrel/Canvas/CanvasPanelGeometry.h"

#include "Vantrel/Canvas/CanvasScheme.h"
#include "Vantrel/Platform/UserDefaults.h"

#include <cmath>

namespace vantrel::CanvasPanelGeometry {

using protocol::AnyCodable;

QString frameKey(const QString &sessionKey)
{
    return QStringLiteral("vantrel.canvas.frame.") + CanvasScheme::sanitizeSessionKey(sessionKey);
}

std::optional<QRectF> loadRestoredFrame(const UserDefaults &defaults, const QString &sessionKey)
{
    const std::optional<AnyCodable> stored = defaults.object(frameKey(sessionKey));
    if (!stored || !stored->isArray() || stored->asArray().size() != 4)
        return std::nullopt;
    double v[4];
    for (int i = 0; i < 4; ++i) {
        const AnyCodable &element = stored->asArray().at(std::size_t(i));
        if (element.isInteger())
            v[i] = double(element.asInteger());
        else if (element.isDouble())
            v[i] = element.asDouble();
        else
            return std::nullopt;
        if (!std::isfinite(v[i]))
            return std::nullopt;
    }
    if (v[2] < minimumSide || v[3] < minimumSide)
        return std::nullopt;
    return QRectF(v[0], v[1], v[2], v[3]);
}

void storeRestoredFrame(UserDefaults &defaults, const QRectF &frame, const QString &sessionKey)
{
    defaults.set(frameKey(sessionKey),
        AnyCodable(AnyCodable::Array {
            AnyCodable(frame.x()), AnyCodable(frame.y()), AnyCodable(frame.width()), AnyCodable(frame.height()) }));
}

QRectF constrainFrame(const QRectF &frame, const QRectF &visible)
{
    if (visible.x() == 0 && visible.y() == 0 && visible.width() == 0 && visible.height() == 0)
        return frame;
    const double width = std::min(std::max(frame.width(), minimumSide), visible.width());
    const double height = std::min(std::max(frame.height(), minimumSide), visible.height());
    const double maxX = visible.x() + visible.width();
    const double maxY = visible.y() + visible.height();
    const double x
        = maxX - width >= visible.x() ? std::min(maxX - width, std::max(frame.x(), visible.x())) : visible.x();
    const double y
        = maxY - height >= visible.y() ? std::min(maxY - height, std::max(frame.y(), visible.y())) : visible.y();
    return QRectF(std::round(x), std::round(y), width, height);
}

QRectF topRightFrame(const QSizeF &size, double padding, const QRectF &visible)
{
    return QRectF(visible.x() + visible.width() - size.width() - padding,
        visible.y() + visible.height() - size.height() - padding, size.width(), size.height());
}

QRectF chooseFrame(const std::optional<QRectF> &saved, const std::optional<QRectF> &visible, const QSizeF &current,
    const std::optional<CanvasPlacement> &placement)
{
    QRectF frame;
    const bool savedFits = saved
        && (!visible
            || saved->intersects(
                visible->adjusted(savedFrameInset, savedFrameInset, -savedFrameInset, -savedFrameInset)));
    if (savedFits) {
        frame = *saved;
    } else {
        const QSizeF size(std::max(current.width(), minimumSide), std::max(current.height(), minimumSide));
        frame = visible ? topRightFrame(size, defaultPadding, *visible) : QRectF(QPointF(0, 0), size);
    }
    if (placement) {
        if (placement->x)
            frame.moveLeft(*placement->x);
        if (placement->y)
            frame.moveTop(*placement->y);
        if (placement->width)
            frame.setWidth(std::max(*placement->width, minimumSide));
        if (placement->height)
            frame.setHeight(std::max(*placement->height, minimumSide));
    }
    return frame;
}

std::optional<qsizetype> screenForAnchor(const std::optional<QRectF> &anchor, const QList<QRectF> &screenFrames)
{
    if (!anchor)
        return std::nullopt;
    for (qsizetype i = 0; i < screenFrames.size(); ++i) {
        const QRectF &screen = screenFrames.at(i);
        // Half-open, as a point belongs to one screen only.
        auto holds = [&screen](QPointF p) {
            return p.x() >= screen.left() && p.x() < screen.right() && p.y() >= screen.top() && p.y() < screen.bottom();
        };
        if (holds(anchor->topLeft()) || holds(anchor->center()))
            return i;
    }
    return std::nullopt;
}

QRectF resizedFromGrip(const QRectF &start, double dx, double dy, const std::optional<QRectF> &visible)
{
    const double width = std::max(start.width() + dx, minimumSide);
    const double height = std::max(start.height() - dy, minimumSide);
    // The top edge stays where it was (y-up: top = y + height).
    QRectF frame(start.x(), start.y() + start.height() - height, width, height);
    return visible ? constrainFrame(frame, *visible) : frame;
}

} // namespace vantrel::CanvasPanelGeometry
