#include "Vantrel/Config/ConfigFileWatcher.h"

#include "ConfigTestSupport.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <gtest/gtest.h>

using namespace vantrel;
using namespace vantrel::test;

namespace {

constexpr int delayMs = 60;
// Where a test counts callbacks of a burst, a window wide enough for a loaded machine.
constexpr int burstDelayMs = 400;

class ConfigFileWatcherTest : public ::testing::Test
{
protected:
    IsolatedEnvironment environment;
    QString folder = environment.path(QStringLiteral("state"));
    QString file = folder + QStringLiteral("/vantrel.json");
    int callbacks = 0;

    void SetUp() override { QDir().mkpath(folder); }

    std::unique_ptr<ConfigFileWatcher> makeWatcher(int coalesceDelayMs = delayMs)
    {
        return std::make_unique<ConfigFileWatcher>(
            file, [this] { ++callbacks; }, coalesceDelayMs);
    }

    // The kernel queues a file event with the write itself: delivering what is pending and
    // then waiting past the coalescing timers it armed lets every due callback run.
    void settle() { runPastArmedTimers(); }
};

void replaceAtomically(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    ASSERT_TRUE(file.commit());
}

} // namespace

TEST_F(ConfigFileWatcherTest, StartAndStopAreIdempotent)
{
    auto watcher = makeWatcher();
    EXPECT_FALSE(watcher->watcher().isRunning());
    watcher->stop();
    watcher->start();
    watcher->start();
    EXPECT_TRUE(watcher->watcher().isRunning());
    watcher->stop();
    watcher->stop();
    EXPECT_FALSE(watcher->watcher().isRunning());
    writeFile(file, "{}");
    settle();
    EXPECT_EQ(callbacks, 0);
}

TEST_F(ConfigFileWatcherTest, ABurstOfEditsGivesOneCallback)
{
    auto watcher = makeWatcher(burstDelayMs);
    watcher->start();
    for (int i = 0; i < 5; ++i)
        writeFile(file, QByteArray::number(i));
    ASSERT_TRUE(waitUntil([&] { return callbacks >= 1; }));
    settle();
    EXPECT_EQ(callbacks, 1);

    // A later edit opens a new window.
    writeFile(file, "later");
    ASSERT_TRUE(waitUntil([&] { return callbacks >= 2; }));
    settle();
    EXPECT_EQ(callbacks, 2);
}

TEST_F(ConfigFileWatcherTest, OtherFilesInTheFolderAreIgnored)
{
    auto watcher = makeWatcher();
    watcher->start();
    writeFile(folder + QStringLiteral("/other.json"), "{}");
    writeFile(folder + QStringLiteral("/vantrel.json.bak"), "{}");
    writeFile(folder + QStringLiteral("/old-vantrel.json"), "{}");
    QDir(folder).mkpath(QStringLiteral("logs"));
    writeFile(folder + QStringLiteral("/logs/config-audit.jsonl"), "{}\n");
    settle();
    EXPECT_EQ(callbacks, 0);
}

TEST_F(ConfigFileWatcherTest, AtomicReplacementIsSeenAndTheWatchStaysArmed)
{
    writeFile(file, "{}");
    auto watcher = makeWatcher(burstDelayMs);
    watcher->start();
    replaceAtomically(file, R"({"a":1})");
    ASSERT_TRUE(waitUntil([&] { return callbacks >= 1; }));
    settle();
    EXPECT_EQ(callbacks, 1);
    // The replaced file is a new inode; edits of it still count.
    writeFile(file, R"({"a":2})");
    ASSERT_TRUE(waitUntil([&] { return callbacks >= 2; }));
    replaceAtomically(file, R"({"a":3})");
    ASSERT_TRUE(waitUntil([&] { return callbacks >= 3; }));
    QFile::remove(file);
    ASSERT_TRUE(waitUntil([&] { return callbacks >= 4; }));
}

TEST_F(ConfigFileWatcherTest, DestroyedWatcherNeverCallsBack)
{
    auto watcher = makeWatcher();
    watcher->start();
    writeFile(file, "{}");
    // Let the event (queued with the write) arrive and schedule the callback, then destroy
    // the watcher.
    QCoreApplication::processEvents();
    watcher.reset();
    settle();
    EXPECT_EQ(callbacks, 0);
}

TEST_F(ConfigFileWatcherTest, MissingFolderStaysStopped)
{
    ConfigFileWatcher watcher(
        environment.path(QStringLiteral("nowhere/vantrel.json")), [this] { ++callbacks; }, delayMs);
    watcher.start();
    EXPECT_FALSE(watcher.watcher().isRunning());
}

TEST_F(ConfigFileWatcherTest, Filter)
{
    ConfigFileWatcher watcher(
        file, [] {}, delayMs);
    EXPECT_EQ(watcher.watchedDir(), folder);
    EXPECT_EQ(watcher.targetPath(), file);
    EXPECT_EQ(watcher.targetName(), QStringLiteral("vantrel.json"));
    const std::vector<std::pair<QStringList, bool>> cases = {
        { { file }, true },
        { { folder }, true }, // the folder itself
        { { folder + QStringLiteral("/sub/vantrel.json") }, true },
        { { folder + QStringLiteral("/other.json"), file }, true },
        { { folder + QStringLiteral("/vantrel.json.XyZ123") }, false },
        { { folder + QStringLiteral("/other.json") }, false },
        { {}, false },
    };
    for (const auto &[paths, expected] : cases)
        EXPECT_EQ(watcher.concernsTarget(paths), expected) << paths.join(QLatin1Char(' ')).toStdString();
}
