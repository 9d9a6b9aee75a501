#include "VantrelKit/Async/Detached.h"

#include "VantrelKit/Async/CancellationToken.h"
#include "VantrelKit/Async/NextSignal.h"
#include "VantrelKit/Gateway/GatewayErrors.h"

#include "LogRecorder.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QObject>

#include <stdexcept>

using namespace vantrel;

namespace {

class Gate : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void opened();
};

enum class Ending { fine, runtimeError, gatewayError, cancelled, notAnException };

// Waits for the gate, then ends as asked: the error comes after the caller let go of the task.
QCoro::Task<void> endAfterTheGate(Gate *gate, Ending ending, bool *ran)
{
    co_await QueuedSignal(gate, &Gate::opened);
    *ran = true;
    switch (ending) {
    case Ending::fine:
        co_return;
    case Ending::runtimeError:
        throw std::runtime_error("disk full");
    case Ending::gatewayError:
        throw GatewayTransportError::gateway(0, QStringLiteral("gateway not connected"));
    case Ending::cancelled:
        throw CancelledError();
    case Ending::notAnException:
        throw 42;
    }
}

// The same ending for a task with a result.
QCoro::Task<int> countAfterTheGate(Gate *gate, Ending ending, bool *ran)
{
    co_await endAfterTheGate(gate, ending, ran);
    co_return 3;
}

} // namespace

// A task nobody awaits runs to its end, and an error it ends with reaches the log with what
// was running; a cancellation is an ending, not an error.
TEST(Detached, AFailureIsLoggedWithWhatWasRunningAndACancellationIsNot)
{
    test::LogRecorder *log = test::LogRecorder::instance();
    if (!log)
        GTEST_SKIP() << "another log backend is installed in this process";
    const QString label = QStringLiteral("ai.vantrel::tasks");
    const struct
    {
        Ending ending;
        QStringList lines;
    } cases[] = {
        { Ending::fine, {} },
        { Ending::runtimeError, { QStringLiteral("warning: Saving the draft failed: disk full") } },
        { Ending::gatewayError, { QStringLiteral("warning: Saving the draft failed: gateway not connected") } },
        { Ending::cancelled, {} },
        { Ending::notAnException, { QStringLiteral("warning: Saving the draft failed: unknown error") } },
    };
    for (const auto &c : cases) {
        log->clear();
        Gate gate;
        bool ran = false;
        runDetached(endAfterTheGate(&gate, c.ending, &ran), QStringLiteral("Saving the draft"));
        EXPECT_FALSE(ran);
        Q_EMIT gate.opened();
        ASSERT_TRUE(test::waitUntil([&] { return ran; }));
        EXPECT_EQ(log->lines(label), c.lines) << int(c.ending);
    }
}

// A task with a result nobody needs: the result is dropped, a failure still logged.
TEST(Detached, ATaskWithAResultIsLoggedTheSameWay)
{
    test::LogRecorder *log = test::LogRecorder::instance();
    if (!log)
        GTEST_SKIP() << "another log backend is installed in this process";
    const QString label = QStringLiteral("ai.vantrel::tasks");
    const struct
    {
        Ending ending;
        QStringList lines;
    } cases[] = {
        { Ending::fine, {} },
        { Ending::runtimeError, { QStringLiteral("warning: Counting failed: disk full") } },
        { Ending::cancelled, {} },
    };
    for (const auto &c : cases) {
        log->clear();
        Gate gate;
        bool ran = false;
        runDetached(countAfterTheGate(&gate, c.ending, &ran), QStringLiteral("Counting"));
        EXPECT_FALSE(ran);
        Q_EMIT gate.opened();
        ASSERT_TRUE(test::waitUntil([&] { return ran; }));
        EXPECT_EQ(log->lines(label), c.lines) << int(c.ending);
    }
}

#include "DetachedTests.moc"
