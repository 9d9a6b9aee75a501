#include "SimpleTaskSupport.h"

#include "VantrelKit/Async/NextSignal.h"

#include <QTimer>

namespace vantrel::SimpleTaskSupport {

namespace {

QCoro::Task<void> runOnce(TaskSlot handle, Operation operation)
{
    try {
        co_await operation();
    } catch (...) {
    }
    handle->markFinished();
}

QCoro::Task<void> runLoop(TaskSlot handle, std::chrono::milliseconds interval, Operation operation)
{
    auto once = [&]() -> QCoro::Task<void> {
        try {
            co_await operation();
        } catch (...) {
        }
    };
    co_await once();
    while (!handle->isCancelled()) {
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, handle.get(), &TaskHandle::wake);
        timer.start(interval);
        // The timer and a cancel can both wake it in one turn of the loop.
        co_await QueuedSignal(handle.get(), &TaskHandle::wake);
        co_await once();
    }
    handle->markFinished();
}

} // namespace

void start(TaskSlot &slot, Operation operation)
{
    if (slot)
        return;
    slot = std::make_shared<TaskHandle>();
    runOnce(slot, std::move(operation));
}

void startDetachedLoop(TaskSlot &slot, std::chrono::milliseconds interval, Operation operation)
{
    if (slot)
        return;
    slot = std::make_shared<TaskHandle>();
    runLoop(slot, interval, std::move(operation));
}

} // namespace vantrel::SimpleTaskSupport
