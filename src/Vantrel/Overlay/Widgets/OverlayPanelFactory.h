#pragma once
// Floating surfaces that never take focus from the application the user works in: the notice
// overlay, the status item's hover panel, the voice and talk overlays. One factory makes their
// panels and runs the shared present, move and dismiss animations, so all overlays move alike.
//
// Geometry is in Qt's screen coordinates (origin top left, y grows downwards); a positive
// vertical offset given to the dismiss animations moves the panel up, as on other desktops.

#include <QRect>

#include <functional>

class QWidget;

namespace vantrel::OverlayPanelFactory {

enum class Level { floating, statusBar };

// A frameless, translucent, stay-on-top tool window that is shown without activation and
// never accepts focus. The caller adds its content.
QWidget *makePanel(
    const QSize &size, Level level, bool hasShadow, bool acceptsMouseMovedEvents, QWidget *parent = nullptr);

// Jumps to `from` at alpha 0, shows the panel without activating it, then slides to `to`
// while fading in.
void animatePresent(QWidget *window, const QRect &from, const QRect &to, int durationMs);
// Moves or resizes a visible panel; alpha and stacking are left alone.
void animateFrame(QWidget *window, const QRect &to, int durationMs);
// Moves or resizes a panel and brings its alpha to 1 (a present whose fade-in was cut short by
// a move still ends fully shown).
void animateFrameAndReveal(QWidget *window, const QRect &to, int durationMs);
// Animates to `to` while fading out; the panel stays shown at alpha 0. The completion runs from
// the event loop after the animation has ended (never when a later animation stopped it).
void animateDismissToFrame(QWidget *window, const QRect &to, int durationMs, std::function<void()> completion);
// Slides by the offsets while fading out; the panel stays shown at alpha 0. The completion
// runs from the event loop after the animation has ended.
void animateDismiss(QWidget *window, int offsetX, int offsetY, int durationMs, std::function<void()> completion);
// As animateDismiss, then hides the panel and calls `onHidden`.
void animateDismissAndHide(QWidget *window, int offsetX, int offsetY, int durationMs, std::function<void()> onHidden);

} // namespace vantrel::OverlayPanelFactory
