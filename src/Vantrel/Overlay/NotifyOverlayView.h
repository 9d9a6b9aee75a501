#pragma once
// The notice card on screen, as the notice overlay controller drives it. The widget behind it
// lives with the views; it reports a click through the handler it is given.

#include <QRect>
#include <QString>

#include <functional>

namespace vantrel {

class NotifyOverlayView
{
public:
    virtual ~NotifyOverlayView() = default;

    virtual void setClickHandler(std::function<void()> clicked) = 0;
    // Shows the texts in `frame`: slides in when it was hidden, moves when it was shown.
    virtual void present(const QString &title, const QString &body, const QRect &frame, bool wasVisible) = 0;
    // Fades out and hides; `hidden` runs from the event loop once it is gone.
    virtual void dismiss(std::function<void()> hidden) = 0;
    virtual bool exists() const = 0;
};

} // namespace vantrel
