#pragma once
// The voice transcript panel on screen, as the overlay controller drives it. The widget behind
// it lives with the views: it shows the controller's model and sends the user's actions back
// to the controller; here are only the window operations the controller starts.

#include <QRect>

#include <functional>

namespace vantrel {

class VoiceWakeOverlayPanel
{
public:
    enum class Fade {
        shrink, // to 95 % about the centre
        inPlace,
        drift, // 8 px right and 6 px up
    };

    virtual ~VoiceWakeOverlayPanel() = default;

    // Shows the panel in `frame` without activating: a first show makes the content afresh (its
    // hover and focus state start over) and slides up 6 px from below while fading in (0.18 s);
    // a later one moves and resizes (0.12 s) and raises it. A first show while a dismissal fade
    // runs stops the fade (its completion then never runs).
    virtual void present(const QRect &frame, bool firstShow) = 0;
    // Moves or resizes the shown panel in 0.12 s.
    virtual void moveTo(const QRect &frame) = 0;
    // Fades the panel out; `completion` runs from the event loop when the fade has ended.
    virtual void fadeOut(Fade fade, std::function<void()> completion) = 0;
    virtual void orderOut() = 0;
    // Puts the shown panel in front of other always-on-top windows (a canvas panel shown after
    // it), without activating it.
    virtual void orderFront() { }
    // Whether a dismissal fade is running.
    virtual bool isFading() const = 0;
};

} // namespace vantrel
