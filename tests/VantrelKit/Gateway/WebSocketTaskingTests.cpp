#include "VantrelKit/Gateway/WebSocketTasking.h"

#include "TestSupport.h"
#include "VantrelKit/Async/Detached.h"

#include <gtest/gtest.h>

using namespace vantrel;
using vantrel::test::runTask;
using vantrel::test::waitUntil;

namespace {

// The base class's hand-off from socket to reader is what is tested: frames and failures are
// handed in directly, as the socket subclasses do, without a socket under them.
class HandedFrames : public WebSocketTasking
{
public:
    State state() const override { return State::running; }
    void resume() override { }
    void cancel(int, const QByteArray &) override { }
    void send(const QByteArray &) override { }
    void sendPing() override { }
    void hand(const QByteArray &bytes) { deliver(WebSocketMessage { bytes, false }); }
    void breakDown() { fail(GatewayTransportError::gateway(7, QStringLiteral("gone"))); }
};

// The reader's outcome: the message's text, "cancelled" or the failure's code.
QCoro::Task<QString> outcome(WebSocketTaskBox box, CancellationToken token)
{
    try {
        const WebSocketMessage message = co_await box.receive(token);
        co_return QString::fromUtf8(message.data);
    } catch (const CancelledError &) {
        co_return QStringLiteral("cancelled");
    } catch (const GatewayTransportError &error) {
        co_return QString::number(error.code());
    }
}

// Starts a reader that records its outcome when it ends.
void startReader(WebSocketTaskBox box, CancellationToken token, std::optional<QString> &into)
{
    auto reading
        = [](WebSocketTaskBox box, CancellationToken token, std::optional<QString> *into) -> QCoro::Task<void> {
        *into = co_await outcome(std::move(box), std::move(token));
    };
    runDetached(reading(std::move(box), std::move(token), &into), QStringLiteral("read the socket"));
}

} // namespace

TEST(WebSocketTasking, WaitingReaderGetsFramesInOrderThenTheFailure)
{
    auto *frames = new HandedFrames;
    WebSocketTaskBox box(frames);
    CancellationToken token;
    std::optional<QString> first;
    startReader(box, token, first);
    EXPECT_FALSE(first);
    frames->hand("one");
    frames->hand("two"); // queued: nobody reads it yet
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, QStringLiteral("one"));
    EXPECT_EQ(runTask(outcome(box, token)).value(), QStringLiteral("two"));
    std::optional<QString> last;
    startReader(box, token, last);
    frames->breakDown();
    ASSERT_TRUE(waitUntil([&] { return last.has_value(); }));
    EXPECT_EQ(*last, QStringLiteral("7"));
}

TEST(WebSocketTasking, EachOfTwoReadersIsWokenByItsOwnToken)
{
    struct Case
    {
        bool cancelFirst;
    };
    for (const Case c : { Case { true }, Case { false } }) {
        auto *frames = new HandedFrames;
        WebSocketTaskBox box(frames);
        CancellationToken firstToken;
        CancellationToken secondToken;
        std::optional<QString> first;
        std::optional<QString> second;
        startReader(box, firstToken, first);
        startReader(box, secondToken, second);
        (c.cancelFirst ? firstToken : secondToken).cancel();
        ASSERT_TRUE(waitUntil([&] { return (c.cancelFirst ? first : second).has_value(); })) << c.cancelFirst;
        EXPECT_EQ(*(c.cancelFirst ? first : second), QStringLiteral("cancelled"));
        EXPECT_FALSE(c.cancelFirst ? second : first);
        // The reader left waiting takes the next frame.
        frames->hand("next");
        ASSERT_TRUE(waitUntil([&] { return first.has_value() && second.has_value(); })) << c.cancelFirst;
        EXPECT_EQ(*(c.cancelFirst ? second : first), QStringLiteral("next"));
    }
}

TEST(WebSocketTasking, ACancelledTokenEndsALaterReceiveAtOnce)
{
    auto *frames = new HandedFrames;
    WebSocketTaskBox box(frames);
    CancellationToken token;
    frames->hand("kept");
    token.cancel();
    // What arrived is still read; then the cancellation ends the wait.
    EXPECT_EQ(runTask(outcome(box, token)).value(), QStringLiteral("kept"));
    EXPECT_EQ(runTask(outcome(box, token)).value(), QStringLiteral("cancelled"));
}
