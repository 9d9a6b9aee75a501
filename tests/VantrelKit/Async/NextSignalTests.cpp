#include "VantrelKit/Async/NextSignal.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QPointer>

#include <memory>

using vantrel::QueuedSignal;
using vantrel::test::waitUntil;

namespace {

class Sender : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void fired();
};

struct Waits
{
    int resumed = 0;
    bool senderAliveOnResume = false;
};

QCoro::Task<void> waitOnce(Sender *sender, std::shared_ptr<Waits> waits)
{
    QPointer<Sender> guard(sender);
    co_await QueuedSignal(sender, &Sender::fired);
    ++waits->resumed;
    waits->senderAliveOnResume = !guard.isNull();
}

} // namespace

TEST(QueuedSignal, ResumesOnceFromTheLoopHoweverOftenTheSignalFiresInOneTurn)
{
    Sender sender;
    auto waits = std::make_shared<Waits>();
    runDetached(waitOnce(&sender, waits), QStringLiteral("wait once"));
    // Fired twice before the loop runs: one resumption, after the emissions, and nothing
    // left queued that reaches the finished wait (the address sanitizer would see it).
    Q_EMIT sender.fired();
    Q_EMIT sender.fired();
    EXPECT_EQ(waits->resumed, 0);
    ASSERT_TRUE(waitUntil([&] { return waits->resumed > 0; }));
    for (int round = 0; round < 3; ++round)
        QCoreApplication::sendPostedEvents();
    EXPECT_EQ(waits->resumed, 1);
    EXPECT_TRUE(waits->senderAliveOnResume);
}

TEST(QueuedSignal, ASenderDestroyedFirstResumesTheWaiterOnceItIsGone)
{
    auto sender = std::make_unique<Sender>();
    auto waits = std::make_shared<Waits>();
    runDetached(waitOnce(sender.get(), waits), QStringLiteral("wait once"));
    sender.reset();
    EXPECT_EQ(waits->resumed, 0);
    ASSERT_TRUE(waitUntil([&] { return waits->resumed > 0; }));
    EXPECT_EQ(waits->resumed, 1);
    EXPECT_FALSE(waits->senderAliveOnResume);
}

#include "NextSignalTests.moc"
#include "VantrelKit/Async/Detached.h"
