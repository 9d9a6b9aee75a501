#pragma once
// Whether a view's own clocks tick: a repeating timer among its objects, or a spinner of it
// turning. Zero-interval and single-shot timers (a deferred layout, a save after a pause) do
// not count: they run once and are done.

#include "Vantrel/Support/Widgets/BusySpinner.h"

#include <QTimer>
#include <QWidget>

namespace vantrel::test {

inline bool viewTicks(const QWidget &view)
{
    for (const QTimer *timer : view.findChildren<QTimer *>()) {
        if (timer->isActive() && !timer->isSingleShot() && timer->interval() > 0)
            return true;
    }
    const auto *self = qobject_cast<const BusySpinner *>(&view);
    if (self && self->isTurning())
        return true;
    for (const BusySpinner *spinner : view.findChildren<BusySpinner *>()) {
        if (spinner->isTurning())
            return true;
    }
    return false;
}

} // namespace vantrel::test
