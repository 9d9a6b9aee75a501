#pragma once
// The race behind AsyncTimeout: one operation against an optional timer and the caller's
// cancellation token; the first to finish decides the outcome.
//
// The operation receives a token of its own (a child of the caller's). When the timer or the
// caller's token wins, that token is cancelled and the race waits until the operation has
// actually ended (see CancellationToken.h for how an operation cooperates); the operation's
// late value or error is then discarded. A result is never delivered twice.

#include "VantrelKit/Async/CancellationToken.h"
#include "VantrelKit/Async/Detached.h"
#include "VantrelKit/Async/NextSignal.h"

#include <QAbstractEventDispatcher>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>

#include <chrono>
#include <exception>
#include <functional>
#include <limits>
#include <optional>
#include <type_traits>

namespace vantrel {

namespace AsyncRaceDetail {

class RaceSignal : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void operationEnded();
};

class SleepSignal : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void woken();
};

enum class Winner { none, operation, timer, caller };

template<typename T> struct RaceState
{
    RaceSignal signal;
    Winner winner = Winner::none;
    bool operationEnded = false;
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value {};
    std::exception_ptr error;
    std::chrono::steady_clock::time_point deadline;
};

// The operation may take the token or nothing.
template<typename Operation> auto invoke(Operation &operation, const CancellationToken &token)
{
    if constexpr (std::is_invocable_v<Operation &, CancellationToken>)
        return operation(token);
    else
        return operation();
}

template<typename Operation>
using ResultTask = decltype(invoke(std::declval<Operation &>(), std::declval<const CancellationToken &>()));

template<typename Task> struct TaskValue;
template<typename T> struct TaskValue<QCoro::Task<T>>
{
    using type = T;
};

template<typename T, typename Operation>
QCoro::Task<void> runOperation(std::shared_ptr<RaceState<T>> state, Operation operation, CancellationToken token)
{
    try {
        if constexpr (std::is_void_v<T>)
            co_await invoke(operation, token);
        else
            state->value = co_await invoke(operation, token);
    } catch (...) {
        state->error = std::current_exception();
    }
    state->operationEnded = true;
    if (state->winner == Winner::none)
        state->winner = Winner::operation;
    Q_EMIT state->signal.operationEnded();
}

// Runs the operation in the caller's task; the coroutine frame keeps the callable (and so a
// lambda's captures) alive while the operation runs.
template<typename Operation> auto runInline(Operation operation, CancellationToken token) -> ResultTask<Operation>
{
    co_return co_await invoke(operation, token);
}

// QTimer counts in int milliseconds; long limits are re-armed until the deadline.
template<typename T> void armTimer(RaceState<T> *state, const CancellationToken &operationToken)
{
    using namespace std::chrono;
    const auto remaining = duration_cast<milliseconds>(state->deadline - steady_clock::now());
    const auto capped = std::clamp<qint64>(remaining.count(), 0, std::numeric_limits<int>::max());
    QTimer::singleShot(int(capped), Qt::PreciseTimer, &state->signal, [state, operationToken] {
        if (state->winner != Winner::none)
            return;
        if (steady_clock::now() < state->deadline) {
            armTimer(state, operationToken);
            return;
        }
        state->winner = Winner::timer;
        operationToken.cancel();
    });
}

} // namespace AsyncRaceDetail

namespace AsyncRace {

// Races `operation` against `limit` (none: no timer) and `caller`. Ends with the operation's
// value or error when it finishes first, with the error `onTimeout()` returns (thrown as is)
// when the timer fires first, and with CancelledError when `caller` is cancelled first.
template<typename Operation, typename OnTimeout>
auto race(Operation operation, std::optional<std::chrono::nanoseconds> limit, OnTimeout onTimeout,
    CancellationToken caller) -> AsyncRaceDetail::ResultTask<Operation>
{
    using namespace AsyncRaceDetail;
    using T = typename TaskValue<ResultTask<Operation>>::type;

    auto state = std::make_shared<RaceState<T>>();
    // Registered before the operation's token is derived, so that the caller is named the
    // winner before the cancellation reaches (and may end) the operation.
    caller.onCancelled(&state->signal, [raw = state.get()] {
        if (raw->winner == Winner::none)
            raw->winner = Winner::caller;
    });
    const CancellationToken operationToken = caller.child();
    if (limit && state->winner == Winner::none) {
        state->deadline = std::chrono::steady_clock::now()
            + std::chrono::duration_cast<std::chrono::steady_clock::duration>(*limit);
        armTimer(state.get(), operationToken);
    }
    // The operation runs on by itself; it keeps the state alive until it ends.
    runDetached(runOperation<T>(state, std::move(operation), operationToken), QStringLiteral("Timed operation"));
    if (!state->operationEnded)
        co_await NextSignal(&state->signal, &RaceSignal::operationEnded);

    switch (state->winner) {
    case Winner::timer:
        throw onTimeout();
    case Winner::caller:
        throw CancelledError();
    case Winner::none:
    case Winner::operation:
        break;
    }
    if (state->error)
        std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<T>)
        co_return std::move(*state->value);
}

// Races `operation` against the caller's token alone.
template<typename Operation>
auto withCancellation(CancellationToken caller, Operation operation) -> AsyncRaceDetail::ResultTask<Operation>
{
    return race(
        std::move(operation), std::nullopt, [] { return CancelledError(); }, std::move(caller));
}

// Waits `duration` or until `token` is cancelled; true when the whole time passed.
// Qt::VeryCoarseTimer ends the wait on a whole second of the monotonic clock (the duration
// rounded to whole seconds), where other such timers end too: waits that need no precision
// share one wake-up of the thread.
inline QCoro::Task<bool> sleep(
    std::chrono::milliseconds duration, CancellationToken token, Qt::TimerType type = Qt::PreciseTimer)
{
    if (token.isCancelled())
        co_return false;
    // QTimer counts in int milliseconds.
    duration = std::clamp(
        duration, std::chrono::milliseconds(0), std::chrono::milliseconds(std::numeric_limits<int>::max()));
    AsyncRaceDetail::SleepSignal waker;
    // Parented like Qt's own single-shot timers, so that the timer of a sleeping coroutine is
    // found among the dispatcher's children (tests wait past armed timers that way); the guard
    // also copes with a dispatcher that is gone first.
    const QPointer<QTimer> timer = new QTimer(QAbstractEventDispatcher::instance());
    const auto dropTimer = qScopeGuard([&timer] { delete timer.data(); });
    timer->setSingleShot(true);
    timer->setTimerType(type);
    QObject::connect(timer, &QTimer::timeout, &waker, &AsyncRaceDetail::SleepSignal::woken);
    token.onCancelled(&waker, [&waker] { Q_EMIT waker.woken(); });
    timer->start(duration);
    co_await NextSignal(&waker, &AsyncRaceDetail::SleepSignal::woken);
    co_return !token.isCancelled();
}

} // namespace AsyncRace
} // namespace vantrel
