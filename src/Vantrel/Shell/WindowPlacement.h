#pragma once
// Window frames that fit a screen: centred, in the top-right corner, or pulled back onto a
// screen when a saved frame is off screen. Qt's coordinates (origin top left).

#include <QList>
#include <QRect>

#include <functional>
#include <optional>

class QScreen;
class QWindow;

namespace vantrel::WindowPlacement {

QRect centeredFrame(const QSize &size, const QRect &area);
QRect centeredFrame(const QSize &size, QScreen *screen = nullptr);
QRect topRightFrame(const QSize &size, int padding, const QRect &area);
QRect topRightFrame(const QSize &size, int padding, QScreen *screen = nullptr);

// True when the frame overlaps some screen's available area shrunk by 12 on every side.
bool isReachable(const QRect &frame, const QList<QRect> &availableAreas);
// Moves the window onto the primary screen when it cannot be reached.
void ensureOnScreen(QWindow *window, const QSize &defaultSize, std::function<QRect(QScreen *)> fallback = {});

} // namespace vantrel::WindowPlacement
