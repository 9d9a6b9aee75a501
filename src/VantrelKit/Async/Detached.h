#pragma once
// Starting a task nobody waits for.
//
// `runDetached` lets a task run to its end on its own. An error it ends with is not lost: it
// is logged at warning level with `what` (a few words naming what was running), because no
// caller is left to hear about it. A cancellation is an ending, not an error, and is not
// logged. Use it for clicks, timers and signals that start work whose outcome the work itself
// shows (a store's state, a notice); work whose failure the user must see reports it itself.

#include <QCoro/QCoroTask>
#include <QString>

#include <utility>

namespace vantrel {

void runDetached(QCoro::Task<void> task, QString what);

// A task with a result nobody needs: the result is dropped, an error logged as above.
template<typename T> void runDetached(QCoro::Task<T> task, QString what)
{
    runDetached([](QCoro::Task<T> running) -> QCoro::Task<void> { co_await std::move(running); }(std::move(task)),
        std::move(what));
}

// Awaits the task and logs an error it ends with as `runDetached` does, instead of passing it
// on: for a background loop whose every run is awaited but whose failures stop nothing.
QCoro::Task<void> awaitLogged(QCoro::Task<void> task, QString what);

} // namespace vantrel
