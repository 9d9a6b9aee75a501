#include "VantrelKit/Async/AsyncTimeout.h"

#include "TestSupport.h"

#include <QCoro/QCoroSignal>

#include <gtest/gtest.h>

#include <QTimer>

#include <cmath>

using namespace std::chrono_literals;
using vantrel::CancellationToken;
using vantrel::CancelledError;
using vantrel::test::runTask;
namespace AsyncTimeout = vantrel::AsyncTimeout;
namespace AsyncRace = vantrel::AsyncRace;

namespace {

struct TimedOut : std::runtime_error
{
    TimedOut()
        : std::runtime_error("timed out")
    {
    }
};
struct OwnError : std::runtime_error
{
    OwnError()
        : std::runtime_error("own")
    {
    }
};

// Waits without watching any token (a timer-driven wait that ignores cancellation).
QCoro::Task<void> stubbornWait(int ms)
{
    // A token of its own that nobody cancels. (Not qCoro(timer, &QTimer::timeout): Qt hands
    // that signal's private tag argument over as a null reference, which the undefined
    // behaviour sanitizer reports.)
    co_await AsyncRace::sleep(std::chrono::milliseconds(ms), CancellationToken());
}

template<typename T> std::variant<T, std::string> outcome(QCoro::Task<T> &&task)
{
    try {
        auto value = runTask(std::move(task));
        if (!value)
            return std::string("hung");
        return *value;
    } catch (const TimedOut &) {
        return std::string("timeout");
    } catch (const OwnError &) {
        return std::string("own");
    } catch (const CancelledError &) {
        return std::string("cancelled");
    }
}

} // namespace

TEST(CancellationToken, CancelNotifiesOnceAndCopiesShareState)
{
    CancellationToken token;
    CancellationToken copy = token;
    QObject context;
    int calls = 0;
    token.onCancelled(&context, [&] { ++calls; });
    EXPECT_FALSE(copy.isCancelled());
    copy.cancel();
    token.cancel();
    EXPECT_TRUE(token.isCancelled());
    EXPECT_EQ(calls, 1);
    // Registering after the fact runs at once.
    token.onCancelled(&context, [&] { ++calls; });
    EXPECT_EQ(calls, 2);
    EXPECT_THROW(token.throwIfCancelled(), CancelledError);
}

TEST(CancellationToken, ChildFollowsParentOnly)
{
    CancellationToken parent;
    auto child = parent.child();
    auto other = parent.child();
    child.cancel();
    EXPECT_FALSE(parent.isCancelled());
    EXPECT_FALSE(other.isCancelled());
    parent.cancel();
    EXPECT_TRUE(other.isCancelled());
    EXPECT_TRUE(parent.child().isCancelled());
}

TEST(CancellationToken, DestroyedContextIsNotCalled)
{
    CancellationToken token;
    int calls = 0;
    {
        QObject context;
        token.onCancelled(&context, [&] { ++calls; });
    }
    token.cancel();
    EXPECT_EQ(calls, 0);
}

TEST(AsyncTimeout, LimitClamping)
{
    struct Case
    {
        double seconds;
        qint64 nanos;
    };
    for (const Case &c : { Case { 1.5, 1'500'000'000 }, Case { 0, 0 }, Case { -2, 0 }, Case { std::nan(""), 0 },
             Case { 0.001, 1'000'000 } }) {
        EXPECT_EQ(AsyncTimeout::limitFromSeconds(c.seconds).count(), c.nanos) << c.seconds;
    }
}

TEST(AsyncTimeout, NoLimitRunsToTheEndWithoutTimeout)
{
    for (qint64 ms : { qint64(0), qint64(-1) }) {
        int timeouts = 0;
        auto result = outcome(AsyncTimeout::withTimeoutMs(
            ms,
            [&] {
                ++timeouts;
                return TimedOut();
            },
            []() -> QCoro::Task<int> {
                co_await stubbornWait(30);
                co_return 7;
            }));
        EXPECT_EQ(std::get<int>(result), 7);
        EXPECT_EQ(timeouts, 0);
    }
    int timeouts = 0;
    auto result = outcome(AsyncTimeout::withTimeout(
        std::nan(""),
        [&] {
            ++timeouts;
            return TimedOut();
        },
        []() -> QCoro::Task<int> { co_return 3; }));
    EXPECT_EQ(std::get<int>(result), 3);
    EXPECT_EQ(timeouts, 0);
}

TEST(AsyncTimeout, FastOperationWinsAndOwnErrorWins)
{
    auto value = outcome(AsyncTimeout::withTimeout(
        1.0, [] { return TimedOut(); },
        []() -> QCoro::Task<QString> {
            co_await stubbornWait(5);
            co_return QStringLiteral("done");
        }));
    EXPECT_EQ(std::get<QString>(value), QStringLiteral("done"));

    auto failed = outcome(AsyncTimeout::withTimeout(
        1.0, [] { return TimedOut(); },
        []() -> QCoro::Task<int> {
            co_await stubbornWait(5);
            throw OwnError();
        }));
    EXPECT_EQ(std::get<std::string>(failed), "own");

    // Synchronous completion, too.
    auto immediate = outcome(AsyncTimeout::withTimeout(
        1.0, [] { return TimedOut(); }, []() -> QCoro::Task<int> { co_return 1; }));
    EXPECT_EQ(std::get<int>(immediate), 1);
}

TEST(AsyncTimeout, CooperativeOperationIsStoppedAtTheLimit)
{
    bool sawCancel = false;
    auto result = outcome(AsyncTimeout::withTimeoutMs(
        20, [] { return TimedOut(); },
        [&](CancellationToken token) -> QCoro::Task<int> {
            const bool slept = co_await AsyncRace::sleep(5s, token);
            sawCancel = !slept && token.isCancelled();
            co_return 1;
        }));
    EXPECT_EQ(std::get<std::string>(result), "timeout");
    EXPECT_TRUE(sawCancel);
}

TEST(AsyncTimeout, StubbornOperationDelaysTheTimeoutUntilItEnds)
{
    bool ended = false;
    bool endedBeforeResult = false;
    auto task = [&]() -> QCoro::Task<int> {
        try {
            co_await AsyncTimeout::withTimeoutMs(
                5, [] { return TimedOut(); },
                [&]() -> QCoro::Task<int> {
                    co_await stubbornWait(60);
                    ended = true;
                    co_return 9;
                });
        } catch (const TimedOut &) {
            endedBeforeResult = ended;
            throw;
        }
        co_return 0;
    };
    EXPECT_EQ(std::get<std::string>(outcome(task())), "timeout");
    EXPECT_TRUE(endedBeforeResult);
}

TEST(AsyncTimeout, VoidOperation)
{
    int runs = 0;
    auto task = [&]() -> QCoro::Task<bool> {
        co_await AsyncTimeout::withTimeout(
            1.0, [] { return TimedOut(); },
            [&]() -> QCoro::Task<void> {
                ++runs;
                co_return;
            });
        co_return true;
    };
    EXPECT_TRUE(std::get<bool>(outcome(task())));
    EXPECT_EQ(runs, 1);
}

TEST(AsyncTimeout, CallerCancellationEndsTheCallUnlessTheOperationEndsFirst)
{
    CancellationToken caller;
    QObject context; // the timer ends with the test
    QTimer::singleShot(10, &context, [caller] { caller.cancel(); });
    auto cancelled = outcome(AsyncTimeout::withTimeout(
        10.0, [] { return TimedOut(); },
        [](CancellationToken token) -> QCoro::Task<int> {
            co_await AsyncRace::sleep(5s, token);
            co_return 1;
        },
        caller));
    EXPECT_EQ(std::get<std::string>(cancelled), "cancelled");

    CancellationToken late;
    auto finished = outcome(AsyncTimeout::withTimeout(
        10.0, [] { return TimedOut(); },
        [late]() -> QCoro::Task<int> {
            co_await stubbornWait(1);
            co_return 4;
        },
        late));
    late.cancel();
    EXPECT_EQ(std::get<int>(finished), 4);

    auto raced = outcome(AsyncRace::withCancellation(caller, []() -> QCoro::Task<int> { co_return 2; }));
    EXPECT_EQ(std::get<std::string>(raced), "cancelled");
}
