#include "EventLoopWaits.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QDeadlineTimer>
#include <QWidget>

namespace vantrel::test {

namespace EventLoopWaits {

// Counts the events the application delivers: a pass of the loop that delivers none found
// nothing to do.
class DeliveryCounter : public QObject
{
public:
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *) override
    {
        ++count;
        return false;
    }
};

bool finiteAnimationRunning()
{
    const QList<QWidget *> windows = QApplication::topLevelWidgets();
    for (const QWidget *window : windows) {
        if (!window->isVisible())
            continue;
        const QList<QAbstractAnimation *> animations = window->findChildren<QAbstractAnimation *>();
        for (const QAbstractAnimation *animation : animations) {
            if (animation->state() == QAbstractAnimation::Running && animation->totalDuration() >= 0)
                return true;
        }
    }
    return false;
}

} // namespace EventLoopWaits

bool settleEventLoop(int timeoutMs)
{
    EventLoopWaits::DeliveryCounter delivered;
    qApp->installEventFilter(&delivered);
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        const int before = delivered.count;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (delivered.count != before)
            continue;
        if (!EventLoopWaits::finiteAnimationRunning())
            return true;
        // An animation moves on with its timer's next tick.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return false;
}

} // namespace vantrel::test
