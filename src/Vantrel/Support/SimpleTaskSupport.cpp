#include "SimpleTaskSupport.h"

#include "VantrelKit/Async/Detached.h"
#include "VantrelKit/Async/NextSignal.h"

#include <QTimer>

namespace vantrel::SimpleTaskSupport {

namespace {

// Names the operation's task before awaiting it (docs/coroutines.md, rule 3).
QCoro::Task<void> runLoggedOnce(const Operation &operation, const QString &what)
{
    QCoro::Task<void> run = operation();
    co_await awaitLogged(std::move(run), what);
}

QCoro::Task<void> runOnce(TaskSlot handle, Operation operation, QString what)
{
    co_await runLoggedOnce(operation, what);
    handle->markFinished();
}

QCoro::Task<void> runLoop(TaskSlot handle, std::chrono::milliseconds interval, Operation operation, QString what)
{
    co_await runLoggedOnce(operation, what);
    while (!handle->isCancelled()) {
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, handle.get(), &TaskHandle::wake);
        timer.start(interval);
        // The timer and a cancel can both wake it in one turn of the loop.
        co_await QueuedSignal(handle.get(), &TaskHandle::wake);
        co_await runLoggedOnce(operation, what);
    }
    handle->markFinished();
}

} // namespace

void start(TaskSlot &slot, Operation operation, QString what)
{
    if (slot)
        return;
    slot = std::make_shared<TaskHandle>();
    const QString label = what;
    runDetached(runOnce(slot, std::move(operation), std::move(what)), label);
}

void startDetachedLoop(TaskSlot &slot, std::chrono::milliseconds interval, Operation operation, QString what)
{
    if (slot)
        return;
    slot = std::make_shared<TaskHandle>();
    const QString label = what;
    runDetached(runLoop(slot, interval, std::move(operation), std::move(what)), label);
}

} // namespace vantrel::SimpleTaskSupport
