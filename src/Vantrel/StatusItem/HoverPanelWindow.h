#pragma once
// The floating panel the hover controller drives; the widget layer implements it, tests fake
// it. Frames are in screen coordinates with the origin at the top-left (Qt's convention).

#include <QRect>

#include <functional>

namespace vantrel {

class HoverPanelWindow
{
public:
    virtual ~HoverPanelWindow() = default;
    // Refreshes the panel's content from the activity store.
    virtual void refreshContent() = 0;
    virtual QRect frame() const = 0;
    // Placed at `from` transparent, shown without taking focus, then moved and faded in.
    virtual void animatePresent(const QRect &from, const QRect &to, int durationMs) = 0;
    virtual void animateFrame(const QRect &to, int durationMs) = 0;
    // Slides by the offsets and fades out, hides, then calls onHidden.
    virtual void animateDismissAndHide(int offsetX, int offsetY, int durationMs, std::function<void()> onHidden) = 0;
    virtual void orderOut() = 0;
    // Outside clicks: the callback receives the global position of each mouse press.
    virtual void installClickMonitor(std::function<void(QPoint)> onPress) = 0;
    virtual void removeClickMonitor() = 0;
};

struct HoverScreen
{
    QRect frame;
    QRect availableGeometry; // the visible frame: without panels and docks
};

} // namespace vantrel
