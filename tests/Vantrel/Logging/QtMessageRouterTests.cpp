// Qt's own messages through the router: category and level, repeats dropped and counted on
// an injected clock, other threads, and messages emitted while a message is being logged.

#include "Vantrel/Logging/QtMessageRouter.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QMutex>

#include <algorithm>
#include <thread>
#include <utility>
#include <vector>

using namespace vantrel;
using vantrel::test::waitUntil;

namespace {

Q_LOGGING_CATEGORY(sslCategory, "qt.network.ssl")

struct Line
{
    LogLevel level;
    QString category;
    QString message;
    bool operator==(const Line &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Line &line)
{
    return out << logLevelName(line.level).toStdString() << ' ' << line.category.toStdString() << ": "
               << line.message.toStdString();
}

struct Recorder
{
    QMutex mutex;
    std::vector<Line> lines;
    QtMessageRouter::Sink sink()
    {
        return [this](LogLevel level, const QString &category, const QString &message) {
            QMutexLocker lock(&mutex);
            lines.push_back({ level, category, message });
        };
    }
    std::vector<Line> take()
    {
        QMutexLocker lock(&mutex);
        return std::exchange(lines, {});
    }
};

// Messages the router hands back to the handler installed before it.
std::vector<QString> &previousHandlerMessages()
{
    static std::vector<QString> messages;
    return messages;
}

void previousHandler(QtMsgType, const QMessageLogContext &, const QString &message)
{
    previousHandlerMessages().push_back(message);
}

// Installs a recording handler as "the one before" and restores Qt's handler afterwards.
class HandlerScope
{
public:
    HandlerScope()
        : m_saved(qInstallMessageHandler(previousHandler))
    {
        previousHandlerMessages().clear();
    }
    ~HandlerScope() { qInstallMessageHandler(m_saved); }

private:
    QtMessageHandler m_saved;
};

} // namespace

TEST(QtMessageRouter, LevelsAndCategoriesFollowQts)
{
    HandlerScope scope;
    Recorder recorder;
    QtMessageRouter router(recorder.sink(), [] { return qint64(0); });
    router.install();

    qWarning("plain warning");
    qCritical("plain critical");
    qInfo("plain info");
    qCWarning(sslCategory, "handshake failed");
    EXPECT_EQ(recorder.take(),
        (std::vector<Line> {
            { LogLevel::warning, QStringLiteral("qt"), QStringLiteral("plain warning") },
            { LogLevel::error, QStringLiteral("qt"), QStringLiteral("plain critical") },
            { LogLevel::info, QStringLiteral("qt"), QStringLiteral("plain info") },
            { LogLevel::warning, QStringLiteral("qt.network.ssl"), QStringLiteral("handshake failed") },
        }));
    EXPECT_TRUE(previousHandlerMessages().empty());
    EXPECT_EQ(QtMessageRouter::levelOf(QtDebugMsg), LogLevel::debug);
    EXPECT_EQ(QtMessageRouter::levelOf(QtFatalMsg), LogLevel::critical);
}

TEST(QtMessageRouter, RepeatsWithinTheWindowAreDroppedAndCounted)
{
    HandlerScope scope;
    Recorder recorder;
    qint64 now = 1000;
    QtMessageRouter router(recorder.sink(), [&] { return now; });
    router.install();
    const auto warning = [](const char *text) { qWarning("%s", text); };

    warning("socket error");
    warning("socket error");
    warning("socket error");
    qCWarning(sslCategory, "socket error"); // another category: its own line
    warning("other line");
    now += 4999;
    warning("socket error"); // still inside the window
    EXPECT_EQ(recorder.take(),
        (std::vector<Line> {
            { LogLevel::warning, QStringLiteral("qt"), QStringLiteral("socket error") },
            { LogLevel::warning, QStringLiteral("qt.network.ssl"), QStringLiteral("socket error") },
            { LogLevel::warning, QStringLiteral("qt"), QStringLiteral("other line") },
        }));

    // The window has ended: the count comes first, then the line is let through again.
    now += 1;
    warning("socket error");
    EXPECT_EQ(recorder.take(),
        (std::vector<Line> {
            { LogLevel::warning, QStringLiteral("qt"),
                QStringLiteral("socket error (3 identical lines dropped within 5 s)") },
            { LogLevel::warning, QStringLiteral("qt"), QStringLiteral("socket error") },
        }));

    // A window that ends with no further copy is reported when its end is checked.
    warning("socket error");
    router.reportEndedWindows();
    EXPECT_TRUE(recorder.take().empty());
    now += 5000;
    router.reportEndedWindows();
    EXPECT_EQ(recorder.take(),
        (std::vector<Line> {
            { LogLevel::warning, QStringLiteral("qt"),
                QStringLiteral("socket error (1 identical line dropped within 5 s)") },
        }));
    // Lines without drops end silently.
    router.reportEndedWindows();
    warning("other line");
    EXPECT_EQ(recorder.take(),
        (std::vector<Line> {
            { LogLevel::warning, QStringLiteral("qt"), QStringLiteral("other line") },
        }));
}

TEST(QtMessageRouter, TheWindowsEndIsReportedByTheRoutersTimer)
{
    HandlerScope scope;
    Recorder recorder;
    qint64 now = 0;
    QtMessageRouter router(
        recorder.sink(), [&] { return now; }, 30); // a short window for the timer
    router.install();
    qWarning("flapping");
    qWarning("flapping");
    qWarning("flapping");
    now = 30; // the window has ended when the timer runs
    ASSERT_TRUE(waitUntil([&] {
        QMutexLocker lock(&recorder.mutex);
        return recorder.lines.size() == 2;
    }));
    const auto lines = recorder.take();
    EXPECT_EQ(lines.back().message, QStringLiteral("flapping (2 identical lines dropped within 0.03 s)"));
}

TEST(QtMessageRouter, MessagesFromOtherThreadsAreRoutedAndDeduplicated)
{
    HandlerScope scope;
    Recorder recorder;
    QtMessageRouter router(recorder.sink(), [] { return qint64(0); });
    router.install();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) {
                qWarning("shared line");
                qWarning("thread %d", t);
            }
        });
    }
    for (auto &thread : threads)
        thread.join();
    auto lines = recorder.take();
    std::sort(lines.begin(), lines.end(), [](const Line &a, const Line &b) { return a.message < b.message; });
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].message, QStringLiteral("shared line"));
    EXPECT_EQ(lines[4].message, QStringLiteral("thread 3"));
}

TEST(QtMessageRouter, AWarningFromTheLoggingItselfNeverComesBackIn)
{
    HandlerScope scope;
    int calls = 0;
    std::vector<QString> logged;
    qint64 now = 0;
    QtMessageRouter router(
        [&](LogLevel, const QString &, const QString &message) {
            ++calls;
            logged.push_back(message);
            qWarning("the log sink complains about %s", qUtf8Printable(message)); // would recurse
        },
        [&] { return now; });
    router.install();

    // Inside Qt's handler call: the inner warning stays out of the sink.
    qWarning("outer");
    qWarning("outer"); // dropped, counted
    EXPECT_EQ(calls, 1);

    // From the window's timer (outside any Qt handler call): the router's own guard sends the
    // inner warning to the handler installed before it.
    now = QtMessageRouter::defaultWindowMs;
    router.reportEndedWindows();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(logged.back(), QStringLiteral("outer (1 identical line dropped within 5 s)"));
    EXPECT_EQ(previousHandlerMessages(),
        std::vector<QString> {
            QStringLiteral("the log sink complains about outer (1 identical line dropped within 5 s)") });

    // The guard ends with the message: the next one is routed again.
    qWarning("second");
    EXPECT_EQ(calls, 3);
}

TEST(QtMessageRouter, DestroyingTheRouterPutsThePreviousHandlerBack)
{
    HandlerScope scope;
    Recorder recorder;
    {
        QtMessageRouter router(recorder.sink());
        router.install();
        qWarning("routed");
    }
    qWarning("after");
    EXPECT_EQ(recorder.take().size(), 1u);
    EXPECT_EQ(previousHandlerMessages(), std::vector<QString> { QStringLiteral("after") });
}
