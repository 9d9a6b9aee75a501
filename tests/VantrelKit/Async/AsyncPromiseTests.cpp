#include "VantrelKit/Async/AsyncPromise.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

using vantrel::AsyncPromise;
using vantrel::test::runTask;
using vantrel::test::waitUntil;

TEST(AsyncPromise, EveryWaiterGetsTheWholeValue)
{
    const auto promise = AsyncPromise<QString>::create();
    QStringList got;
    auto waitFor = [&got](std::shared_ptr<AsyncPromise<QString>> p) -> QCoro::Task<void> {
        const QString value = co_await p->wait();
        got.append(value);
    };
    auto first = waitFor(promise);
    auto second = waitFor(promise);
    promise->resolve(QStringLiteral("the key"));
    ASSERT_TRUE(waitUntil([&got] { return got.size() == 2; }));
    EXPECT_EQ(got, (QStringList { QStringLiteral("the key"), QStringLiteral("the key") }));
    // A settled promise answers later waiters alike.
    EXPECT_EQ(runTask(promise->wait()), QStringLiteral("the key"));
    EXPECT_EQ(runTask(promise->wait()), QStringLiteral("the key"));
}
