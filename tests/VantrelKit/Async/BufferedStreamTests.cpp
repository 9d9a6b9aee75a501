#include "VantrelKit/Async/BufferedStream.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QTimer>

using vantrel::BufferedStream;
using vantrel::CancellationToken;
using vantrel::test::runTask;
using vantrel::test::waitUntil;

namespace {

QCoro::Task<std::vector<int>> drain(BufferedStream<int> &stream)
{
    std::vector<int> values;
    while (auto v = co_await stream.next())
        values.push_back(*v);
    co_return values;
}

} // namespace

TEST(BufferedStream, DeliversInOrderThenEndsWhenFinished)
{
    auto [stream, feed] = BufferedStream<int>::make(10);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(feed.yield(i));
    feed.finish();
    EXPECT_FALSE(feed.yield(9));
    EXPECT_EQ(runTask(drain(stream)).value(), (std::vector<int> { 0, 1, 2 }));
}

TEST(BufferedStream, KeepsOnlyTheNewestWhenTheReaderFallsBehind)
{
    struct Case
    {
        std::size_t capacity;
        std::vector<int> expected;
    };
    for (const Case &c : { Case { 1, { 4 } }, Case { 3, { 2, 3, 4 } }, Case { 0, { 4 } } }) {
        auto [stream, feed] = BufferedStream<int>::make(c.capacity);
        for (int i = 0; i < 5; ++i)
            feed.yield(i);
        feed.finish();
        EXPECT_EQ(runTask(drain(stream)).value(), c.expected) << c.capacity;
        EXPECT_EQ(stream.droppedCount(), 5 - c.expected.size());
    }
}

TEST(BufferedStream, AwaitingReaderWakesForALaterValue)
{
    // Without a token the reader is resumed directly, with one it listens for the value.
    for (const bool withToken : { false, true }) {
        auto [stream, feed] = BufferedStream<int>::make(4);
        QObject context; // the timer ends with the test
        QTimer::singleShot(1, &context, [feed = feed] { feed.yield(42); });
        const auto token = withToken ? std::optional<CancellationToken>(CancellationToken()) : std::nullopt;
        EXPECT_EQ(runTask(stream.next(token)).value(), std::optional<int>(42)) << withToken;
        // And again for a value after that, and for the end of the stream.
        QTimer::singleShot(1, &context, [feed = feed] { feed.yield(43); });
        EXPECT_EQ(runTask(stream.next(token)).value(), std::optional<int>(43)) << withToken;
        QTimer::singleShot(1, &context, [feed = feed] { feed.finish(); });
        EXPECT_EQ(runTask(stream.next(token)).value(), std::nullopt) << withToken;
    }
}

TEST(BufferedStream, DroppingTheReaderTerminatesOnceAndRefusesValues)
{
    int terminations = 0;
    std::optional<BufferedStream<int>::Pair> pair;
    pair.emplace(BufferedStream<int>::make(4, [&] { ++terminations; }));
    auto feed = pair->feed;
    pair.reset();
    EXPECT_TRUE(feed.isTerminated());
    EXPECT_FALSE(feed.yield(1));
    ASSERT_TRUE(waitUntil([&] { return terminations == 1; }));
    feed.finish();
    QCoreApplication::processEvents();
    EXPECT_EQ(terminations, 1);
}

TEST(BufferedStream, CancellingAWaitingReaderReturnsNothing)
{
    auto [stream, feed] = BufferedStream<int>::make(4);
    CancellationToken token;
    QObject context; // the timer ends with the test
    QTimer::singleShot(1, &context, [token] { token.cancel(); });
    EXPECT_EQ(runTask(stream.next(token)).value(), std::nullopt);
    EXPECT_TRUE(feed.yield(5)); // the stream itself stays open
    EXPECT_EQ(runTask(stream.next()).value(), std::optional<int>(5));
}
