#pragma once
// Helpers the event-loop benchmarks share: a process-wide clock, driving a coroutine to its end
// on the calling thread's event loop, and latency percentiles as benchmark counters.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <QCoro/QCoroTask>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <exception>
#include <functional>
#include <optional>
#include <vector>

namespace vantrel::bench {

// Runs the event loop until the predicate holds or the deadline passes.
inline bool pumpUntil(const std::function<bool()> &done, int timeoutMs, int sliceMs = 20)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, sliceMs);
    }
    return true;
}

inline QElapsedTimer &benchClock()
{
    static QElapsedTimer timer;
    if (!timer.isValid())
        timer.start();
    return timer;
}

// Milliseconds of CPU the calling thread has used: beside the wall time, a figure that other
// load on the machine does not inflate.
inline double threadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Seconds of CPU the whole process has used, user and system, all threads.
inline double processCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Waits in the event loop without spinning, so the process's CPU time is the work measured.
inline void waitInEventLoop(const std::function<bool()> &done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

inline void spinUntil(const std::function<bool()> &done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Runs the task to its end; its error is thrown again here.
template<typename T> T runTask(QCoro::Task<T> &&task)
{
    std::optional<T> result;
    std::exception_ptr error;
    bool finished = false;
    auto wrapper = [&]() -> QCoro::Task<void> {
        try {
            result = co_await std::move(task);
        } catch (...) {
            error = std::current_exception();
        }
        finished = true;
    };
    auto running = wrapper();
    spinUntil([&] { return finished; });
    if (error)
        std::rethrow_exception(error);
    return *result;
}

inline void runVoid(QCoro::Task<void> &&task)
{
    bool finished = false;
    auto wrapper = [&]() -> QCoro::Task<void> {
        co_await std::move(task);
        finished = true;
    };
    auto running = wrapper();
    spinUntil([&] { return finished; });
}

// p50, p99 and the maximum of the latencies (nanoseconds in, microseconds out).
inline void reportPercentiles(benchmark::State &state, std::vector<qint64> &latenciesNs)
{
    if (latenciesNs.empty())
        return;
    std::sort(latenciesNs.begin(), latenciesNs.end());
    auto at = [&](double q) { return double(latenciesNs[size_t(q * double(latenciesNs.size() - 1))]) / 1000.0; };
    state.counters["p50_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
    state.counters["max_us"] = double(latenciesNs.back()) / 1000.0;
}

} // namespace vantrel::bench
