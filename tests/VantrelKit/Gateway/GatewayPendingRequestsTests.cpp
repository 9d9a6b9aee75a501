// The gateway channel's pending requests and their time limits, without a socket.

#include "VantrelKit/Gateway/GatewayPendingRequests.h"

#include "TestSupport.h"
#include "VantrelKit/Async/Detached.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace vantrel;
using vantrel::test::waitUntil;

namespace {

struct ReplyOutcome
{
    std::optional<QString> answeredId;
    std::optional<QString> error;
    bool done = false;
};

GatewayPendingRequests::TimeoutError limitError()
{
    return [](double limitMs) {
        return std::make_exception_ptr(std::runtime_error("timed out after " + std::to_string(qint64(limitMs))));
    };
}

QCoro::Task<void> awaitReply(GatewayPendingRequests::Awaiter reply, std::shared_ptr<ReplyOutcome> outcome)
{
    try {
        const protocol::ResponseFrame response = co_await reply;
        outcome->answeredId = response.id;
    } catch (const std::exception &e) {
        outcome->error = QString::fromUtf8(e.what());
    }
    outcome->done = true;
}

std::shared_ptr<ReplyOutcome> startRequest(GatewayPendingRequests &pending, const QString &id, double limitMs)
{
    auto outcome = std::make_shared<ReplyOutcome>();
    runDetached(awaitReply(pending.add(id, limitMs), outcome), QStringLiteral("await the reply"));
    return outcome;
}

protocol::ResponseFrame okResponseTo(const QString &id)
{
    protocol::ResponseFrame response;
    response.type = QStringLiteral("res");
    response.id = id;
    response.ok = true;
    return response;
}

} // namespace

TEST(GatewayPendingRequests, AResponseResumesItsWaiterBeforeResolveReturns)
{
    GatewayPendingRequests pending(limitError());
    const auto outcome = startRequest(pending, QStringLiteral("a"), 60000);
    EXPECT_FALSE(outcome->done);
    EXPECT_TRUE(pending.resolve(okResponseTo(QStringLiteral("a"))));
    // Not one turn of the event loop later: the caller has its reply before the next frame.
    EXPECT_TRUE(outcome->done);
    EXPECT_EQ(outcome->answeredId, QStringLiteral("a"));
    EXPECT_EQ(pending.size(), 0);
    EXPECT_FALSE(pending.resolve(okResponseTo(QStringLiteral("a")))); // answered once only
}

TEST(GatewayPendingRequests, AnsweredRequestsLeaveNoLimitBehind)
{
    GatewayPendingRequests pending(limitError());
    for (int i = 0; i < 10000; ++i) {
        const QString id = QString::number(i);
        const auto outcome = startRequest(pending, id, 60000);
        ASSERT_TRUE(pending.resolve(okResponseTo(id)));
        ASSERT_TRUE(outcome->done);
    }
    EXPECT_EQ(pending.size(), 0);

    // One timer serves every limit; once the last request is answered and its deadline comes,
    // nothing is armed any more.
    const auto shortOne = startRequest(pending, QStringLiteral("short"), 5);
    ASSERT_TRUE(pending.resolve(okResponseTo(QStringLiteral("short"))));
    EXPECT_TRUE(waitUntil([&] { return !pending.isTimerActive(); }));
}

TEST(GatewayPendingRequests, EachLimitFailsOnlyItsOwnRequestInDeadlineOrder)
{
    GatewayPendingRequests pending(limitError());
    // A long limit first, so the shorter ones must pull the shared timer forward.
    const auto slow = startRequest(pending, QStringLiteral("slow"), 600000);
    const auto later = startRequest(pending, QStringLiteral("later"), 60);
    const auto sooner = startRequest(pending, QStringLiteral("sooner"), 20);
    const auto answered = startRequest(pending, QStringLiteral("answered"), 10);
    ASSERT_TRUE(pending.resolve(okResponseTo(QStringLiteral("answered"))));

    ASSERT_TRUE(waitUntil([&] { return sooner->done; }));
    EXPECT_EQ(sooner->error, QStringLiteral("timed out after 20"));
    ASSERT_TRUE(waitUntil([&] { return later->done; }));
    EXPECT_EQ(later->error, QStringLiteral("timed out after 60"));
    EXPECT_EQ(answered->answeredId, QStringLiteral("answered"));
    EXPECT_FALSE(answered->error);
    EXPECT_FALSE(slow->done);
    EXPECT_EQ(pending.size(), 1);
    EXPECT_TRUE(pending.isTimerActive());

    // A response after its request's limit finds no waiter.
    EXPECT_FALSE(pending.resolve(okResponseTo(QStringLiteral("sooner"))));
    EXPECT_TRUE(pending.resolve(okResponseTo(QStringLiteral("slow"))));
    EXPECT_EQ(slow->answeredId, QStringLiteral("slow"));
}

TEST(GatewayPendingRequests, FailuresResumeTheirWaitersFromTheEventLoop)
{
    GatewayPendingRequests pending(limitError());
    const auto one = startRequest(pending, QStringLiteral("one"), 60000);
    const auto two = startRequest(pending, QStringLiteral("two"), 60000);
    const auto three = startRequest(pending, QStringLiteral("three"), 60000);
    pending.fail(QStringLiteral("one"), std::make_exception_ptr(std::runtime_error("send failed")));
    pending.failAll(std::make_exception_ptr(std::runtime_error("shutdown")));
    // The code that fails them finishes its own steps before any waiter runs.
    EXPECT_FALSE(one->done || two->done || three->done);
    EXPECT_EQ(pending.size(), 0);
    ASSERT_TRUE(waitUntil([&] { return one->done && two->done && three->done; }));
    EXPECT_EQ(one->error, QStringLiteral("send failed"));
    EXPECT_EQ(two->error, QStringLiteral("shutdown"));
    EXPECT_EQ(three->error, QStringLiteral("shutdown"));

    // Failed before it is awaited (a send that throws at once): the awaiter sees it directly.
    auto early = std::make_shared<ReplyOutcome>();
    auto reply = pending.add(QStringLiteral("early"), 60000);
    pending.fail(QStringLiteral("early"), std::make_exception_ptr(std::runtime_error("refused")));
    runDetached(awaitReply(std::move(reply), early), QStringLiteral("await the reply"));
    EXPECT_TRUE(early->done);
    EXPECT_EQ(early->error, QStringLiteral("refused"));
}
