// Shared main of every test binary: an application object for the event loop (widgets run on
// the offscreen platform), then GoogleTest.
#include <QApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

// What a test leaves queued when it ends (a coroutine's resumption, a deferred delete) runs
// before the next test starts, and before the process ends after the last one: a task the test
// ended finishes instead of staying suspended, and never lands in the next test.
class SettleAfterEachTest final : public ::testing::EmptyTestEventListener
{
    void OnTestEnd(const ::testing::TestInfo &) override
    {
        for (int round = 0; round < 3; ++round) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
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
