#pragma once
// Bounds one asynchronous operation by a time limit.
//
// The operation (a callable returning QCoro::Task<T>, taking a CancellationToken or nothing)
// races a timer; the first to finish decides:
//   - the operation's value, or its own error when it fails first;
//   - the error returned by `onTimeout()` (thrown as is) when the limit passes first;
//   - CancelledError when the caller's token is cancelled first.
// When the timer or the caller wins, the operation's token is cancelled and the call still
// waits until the operation has ended: an operation that ignores its token delays the timeout
// error until it ends, and its late result is discarded (see CancellationToken.h).
// A limit of zero, a negative limit or NaN means no limit: the operation runs inline with the
// caller's token and `onTimeout` is never called.
// Errors are thrown (this module reports coroutine failures by exceptions).
//
// Callables are named before the await (docs/coroutines.md, rule 3):
//   auto operation = [task](CancellationToken t) -> QCoro::Task<int> { ... };
//   int value = co_await AsyncTimeout::withTimeout(1.0, onTimeout, std::move(operation));

#include "VantrelKit/Async/AsyncRace.h"

#include <cmath>

namespace vantrel::AsyncTimeout {

// The limit in nanoseconds, clamped: not-a-number and negative limits are 0 (no limit).
inline std::chrono::nanoseconds limitFromSeconds(double seconds)
{
    if (std::isnan(seconds) || seconds <= 0)
        return std::chrono::nanoseconds(0);
    const double nanos = seconds * 1e9;
    if (nanos >= double(std::numeric_limits<std::chrono::nanoseconds::rep>::max()))
        return std::chrono::nanoseconds::max();
    return std::chrono::nanoseconds(std::chrono::nanoseconds::rep(nanos));
}

template<typename Operation, typename OnTimeout>
auto withTimeout(double seconds, OnTimeout onTimeout, Operation operation, CancellationToken caller = {})
    -> AsyncRaceDetail::ResultTask<Operation>
{
    const auto limit = limitFromSeconds(seconds);
    if (limit.count() == 0)
        return AsyncRaceDetail::runInline(std::move(operation), std::move(caller));
    return AsyncRace::race(std::move(operation), limit, std::move(onTimeout), std::move(caller));
}

template<typename Operation, typename OnTimeout>
auto withTimeoutMs(qint64 timeoutMs, OnTimeout onTimeout, Operation operation, CancellationToken caller = {})
    -> AsyncRaceDetail::ResultTask<Operation>
{
    return withTimeout(
        double(std::max<qint64>(timeoutMs, 0)) / 1000.0, std::move(onTimeout), std::move(operation), std::move(caller));
}

} // namespace vantrel::AsyncTimeout
