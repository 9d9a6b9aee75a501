#pragma once
// Where the canvas panel goes. The placement rules (the agent's x and y, the saved frames,
// the top-right default) speak of a screen whose y grows upwards from the bottom of the
// primary screen; Qt's y grows downwards from its top. The rules are kept as they are, in
// y-up rectangles, and YUpSpace translates once at the edge, over QScreen::availableGeometry().
//
// Saved frames: "vantrel.canvas.frame.<sanitised key>" holds [x, y, width, height] (y-up).

#include "VantrelIPC/IpcSchema.h"

#include <QList>
#include <QRectF>
#include <QString>

#include <optional>

namespace vantrel {

class UserDefaults;

namespace CanvasPanelGeometry {

inline constexpr double minimumSide = 360;
inline constexpr double defaultWidth = 520;
inline constexpr double defaultHeight = 680;
inline constexpr double defaultPadding = 10;
inline constexpr double savedFrameInset = 12;

// Converts between Qt's rectangles and y-up ones; `primaryHeight` is the height of the
// primary screen's full geometry (the y-up origin is its bottom-left corner).
struct YUpSpace
{
    double primaryHeight = 0;
    QRectF fromQt(const QRectF &qt) const
    {
        return QRectF(qt.x(), primaryHeight - qt.y() - qt.height(), qt.width(), qt.height());
    }
    QRectF toQt(const QRectF &yUp) const
    {
        return QRectF(yUp.x(), primaryHeight - yUp.y() - yUp.height(), yUp.width(), yUp.height());
    }
};

QString frameKey(const QString &sessionKey);
std::optional<QRectF> loadRestoredFrame(const UserDefaults &defaults, const QString &sessionKey);
void storeRestoredFrame(UserDefaults &defaults, const QRectF &frame, const QString &sessionKey);

// Sides raised to 360 then cut to the visible frame, pulled inside it, origin rounded.
QRectF constrainFrame(const QRectF &frame, const QRectF &visible);
// 10 from the visible frame's right and top edges.
QRectF topRightFrame(const QSizeF &size, double padding, const QRectF &visible);
// The frame before clamping: the saved one when it meets the visible frame inset by 12 (or
// there is no screen), else the top-right default for the current size; then the agent's
// placement, each present field replacing the frame's (sides at least 360).
QRectF chooseFrame(const std::optional<QRectF> &saved, const std::optional<QRectF> &visible, const QSizeF &current,
    const std::optional<CanvasPlacement> &placement);
// The index of the first screen (by full frame) that holds the anchor's origin, else its centre.
std::optional<qsizetype> screenForAnchor(const std::optional<QRectF> &anchor, const QList<QRectF> &screenFrames);
// Dragging the bottom-right grip by (dx, dy), dy growing upwards: the top-left corner stays.
QRectF resizedFromGrip(const QRectF &start, double dx, double dy, const std::optional<QRectF> &visible);

} // namespace CanvasPanelGeometry

} // namespace vantrel
