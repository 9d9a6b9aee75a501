// Shared main of every test binary: an application object for the event loop (widgets run on
// the offscreen platform), then GoogleTest.
#include <QApplication>
#include <QObject>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

// What a test leaves queued when it ends (a coroutine's resumption, a deferred delete) runs
// before the next test starts, and before the process ends after the last one: a task the test
// ended finishes instead of staying suspended, and never lands in the next test.
//
// A chain of waits that each resume from the loop (a deleted channel failing its requests, the
// requests failing their callers) takes a round per link: rounds run until one delivers
// nothing, up to a bound that a chain which keeps posting itself cannot pass.
class SettleAfterEachTest final : public ::testing::EmptyTestEventListener
{
    class Counter final : public QObject
    {
    public:
        int delivered = 0;

    protected:
        bool eventFilter(QObject *, QEvent *) override
        {
            ++delivered;
            return false;
        }
    };

    void OnTestEnd(const ::testing::TestInfo &) override
    {
        Counter counter;
        QCoreApplication::instance()->installEventFilter(&counter);
        for (int round = 0; round < maxRounds; ++round) {
            counter.delivered = 0;
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            if (counter.delivered == 0)
                break;
        }
        QCoreApplication::instance()->removeEventFilter(&counter);
    }

    static constexpr int maxRounds = 100;
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("VANTREL_RUNNING_TESTS", "1");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new SettleAfterEachTest);
    return RUN_ALL_TESTS();
}
