#pragma once
// A started background task that its owner can cancel. Held in a slot so that a task is
// started at most once per slot.

#include <QObject>

#include <memory>

namespace vantrel {

class TaskHandle : public QObject
{
    Q_OBJECT
public:
    void cancel();
    bool isCancelled() const { return m_cancelled; }
    bool isFinished() const { return m_finished; }
    void markFinished() { m_finished = true; }

Q_SIGNALS:
    // Ends a sleep early (cancellation or the sleep's own timer).
    void wake();

private:
    bool m_cancelled = false;
    bool m_finished = false;
};

using TaskSlot = std::shared_ptr<TaskHandle>;

} // namespace vantrel
