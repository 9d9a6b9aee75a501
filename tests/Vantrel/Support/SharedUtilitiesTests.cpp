#include "Vantrel/Platform/ProcessInfoSupport.h"
#include "Vantrel/Platform/UserDefaults.h"
#include "Vantrel/State/VoiceWakeTriggers.h"
#include "Vantrel/Support/ColorHexSupport.h"
#include "Vantrel/Support/JSONObjectExtractionSupport.h"
#include "Vantrel/Support/PermissionEnvironmentSupport.h"
#include "Vantrel/Support/SimpleTaskSupport.h"
#include "Vantrel/Support/SystemPresenceInfo.h"
#include "Vantrel/Support/TextSupport.h"

#include "LogRecorder.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace vantrel;

TEST(SharedUtilities, NonEmptyAndSummaries)
{
    EXPECT_EQ(nonEmpty(QStringLiteral("  two words \n")), QStringLiteral("two words"));
    EXPECT_FALSE(nonEmpty(QStringLiteral(" \n\t ")));

    using TextSummarySupport::summarizeLastLine;
    EXPECT_EQ(
        summarizeLastLine(QStringLiteral("first\n\n  last   line\there \n"), 200), QStringLiteral("last line here"));
    EXPECT_EQ(summarizeLastLine(QStringLiteral("a\r\nb\u2028c\u0085 d "), 200), QStringLiteral("d"));
    EXPECT_FALSE(summarizeLastLine(QStringLiteral("\n \n"), 200));
    const QString longLine(250, QLatin1Char('x'));
    const auto cut = summarizeLastLine(longLine, 200);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->size(), 200);
    EXPECT_TRUE(cut->endsWith(QChar(0x2026)));
    // Characters are grapheme clusters: a flag is one character and is never split.
    const QString flags = QStringLiteral("\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7\U0001F1EE\U0001F1F9");
    EXPECT_EQ(summarizeLastLine(flags, 2), QStringLiteral("\U0001F1E9\U0001F1EA\u2026"));
}

TEST(SharedUtilities, JsonObjectExtraction)
{
    using JSONObjectExtractionSupport::extract;
    const auto found = extract(QStringLiteral("progress 10%\n{\"ok\":true,\"n\":{\"a\":1}}\ndone"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->text, QStringLiteral("{\"ok\":true,\"n\":{\"a\":1}}"));
    EXPECT_TRUE(found->object.at(QStringLiteral("ok")).asBool());
    EXPECT_FALSE(extract(QStringLiteral("} before {")));
    EXPECT_FALSE(extract(QStringLiteral("[{\"a\":1},{\"b\":2}]")));
    EXPECT_TRUE(extract(QStringLiteral("[{\"a\":1}]")));
    EXPECT_FALSE(extract(QStringLiteral("no json")));
}

TEST(SharedUtilities, ConciseDurations)
{
    using DurationFormattingSupport::conciseDuration;
    const std::pair<qint64, const char *> cases[] = {
        { -5, "-5ms" },
        { 0, "0ms" },
        { 999, "999ms" },
        { 1000, "1s" },
        { 59'499, "59s" },
        { 59'500, "60s" },
        { 60'000, "1m" },
        { 3'570'000, "60m" },
        { 172'799'000, "48h" },
        { 172'800'000, "2d" },
    };
    for (const auto &[ms, text] : cases)
        EXPECT_EQ(conciseDuration(ms), QString::fromUtf8(text)) << ms;
}

TEST(SharedUtilities, PathsShowTheHomeFolderAsTilde)
{
    using PathDisplaySupport::abbreviatingHome;
    const QString home = QStringLiteral("/home/ada");
    const std::pair<const char *, const char *> cases[] = {
        { "/home/ada/.vantrel/vantrel.json", "~/.vantrel/vantrel.json" },
        { "/home/ada", "~" },
        { "/home/adam/vantrel.json", "/home/adam/vantrel.json" },
        { "/etc/vantrel/vantrel.json", "/etc/vantrel/vantrel.json" },
    };
    for (const auto &[path, shown] : cases)
        EXPECT_EQ(abbreviatingHome(QString::fromUtf8(path), home), QString::fromUtf8(shown)) << path;
    EXPECT_EQ(abbreviatingHome(QStringLiteral("/home/ada/x"), QStringLiteral("/home/ada/")), QStringLiteral("~/x"));
    EXPECT_EQ(abbreviatingHome(QStringLiteral("/x"), QStringLiteral("/")), QStringLiteral("/x"));
}

TEST(SharedUtilities, ColorsFromHex)
{
    using ColorHexSupport::color;
    EXPECT_EQ(color(QStringLiteral(" #aAbB0c ")), QColor::fromRgb(0xaa, 0xbb, 0x0c));
    EXPECT_EQ(color(QStringLiteral("102030")), QColor::fromRgb(0x10, 0x20, 0x30));
    for (const char *bad : { "#12345", "#12345678", "", "#gg0000", "#+12345", "##123456" })
        EXPECT_FALSE(color(QString::fromUtf8(bad))) << bad;
    EXPECT_FALSE(color(std::nullopt));
}

TEST(SharedUtilities, ProcessFacts)
{
    EXPECT_TRUE(ProcessInfoSupport::isRunningTests());
    UserDefaults defaults;
    qputenv("VANTREL_NIX_MODE", "true");
    EXPECT_FALSE(ProcessInfoSupport::isNixMode(defaults));
    qputenv("VANTREL_NIX_MODE", "1");
    EXPECT_TRUE(ProcessInfoSupport::isNixMode(defaults));
    qunsetenv("VANTREL_NIX_MODE");
    defaults.setBool(QStringLiteral("vantrel.nixMode"), true);
    EXPECT_TRUE(ProcessInfoSupport::isNixMode(defaults));
    EXPECT_FALSE(ProcessInfoSupport::loginName().isEmpty());

    EXPECT_TRUE(PermissionEnvironmentSupport::canQueryNotificationSettings(
        QStringLiteral("com.zelcor.vantrel"), QStringLiteral("APPL")));
    EXPECT_FALSE(PermissionEnvironmentSupport::canQueryNotificationSettings(QString(), QStringLiteral("APPL")));
    EXPECT_FALSE(PermissionEnvironmentSupport::canQueryNotificationSettings(QStringLiteral("x"), std::nullopt));

    EXPECT_EQ(SystemPresenceInfo::secondsSince(false, 0, 10'000'000), 0);
    EXPECT_EQ(SystemPresenceInfo::secondsSince(true, 1'000'000, 4'600'000), 4);
    EXPECT_FALSE(SystemPresenceInfo::secondsSince(true, 5'000'000, 1'000'000));
}

TEST(SharedUtilities, TasksStartOncePerSlotAndLoopsEndAfterCancelling)
{
    TaskSlot slot;
    int runs = 0;
    auto op = [&]() -> QCoro::Task<void> {
        ++runs;
        co_return;
    };
    SimpleTaskSupport::start(slot, op, QStringLiteral("Test task"));
    SimpleTaskSupport::start(slot, op, QStringLiteral("Test task"));
    EXPECT_TRUE(test::waitUntil([&] { return slot->isFinished(); }));
    EXPECT_EQ(runs, 1);

    // A run that fails is logged, and the loop goes on.
    test::LogRecorder *log = test::LogRecorder::instance();
    if (log)
        log->clear();
    TaskSlot loop;
    int loopRuns = 0;
    auto loopOp = [&]() -> QCoro::Task<void> {
        if (++loopRuns == 1)
            throw std::runtime_error("gateway away");
        co_return;
    };
    SimpleTaskSupport::startDetachedLoop(loop, std::chrono::milliseconds(5), loopOp, QStringLiteral("Test loop"));
    SimpleTaskSupport::startDetachedLoop(loop, std::chrono::milliseconds(5), loopOp, QStringLiteral("Test loop"));
    EXPECT_TRUE(test::waitUntil([&] { return loopRuns >= 3; }));
    if (log) {
        EXPECT_EQ(log->lines(QStringLiteral("ai.vantrel::tasks")),
            QStringList { QStringLiteral("warning: Test loop failed: gateway away") });
    }
    loop->cancel();
    EXPECT_TRUE(test::waitUntil([&] { return loop->isFinished(); }));
    const int atEnd = loopRuns;
    test::runPastArmedTimers();
    EXPECT_EQ(loopRuns, atEnd);

    // Cancelled during a long sleep: woken at once, one more run, then the end.
    TaskSlot sleepy;
    int sleepyRuns = 0;
    SimpleTaskSupport::startDetachedLoop(
        sleepy, std::chrono::hours(1),
        [&]() -> QCoro::Task<void> {
            ++sleepyRuns;
            co_return;
        },
        QStringLiteral("Sleepy loop"));
    EXPECT_EQ(sleepyRuns, 1);
    sleepy->cancel();
    EXPECT_TRUE(test::waitUntil([&] { return sleepy->isFinished(); }));
    EXPECT_EQ(sleepyRuns, 2);
}

TEST(SharedUtilities, TriggerWords)
{
    EXPECT_EQ(sanitizeVoiceWakeTriggers({}), QStringList { QStringLiteral("vantrel") });
    EXPECT_EQ(
        sanitizeVoiceWakeTriggers({ QStringLiteral(" Vantrol "), QStringLiteral(" "), QStringLiteral("computer") }),
        (QStringList { QStringLiteral("Vantrel"), QStringLiteral("computer") }));
    QStringList many;
    for (int i = 0; i < 40; ++i)
        many << QString(100, QLatin1Char('a' + i % 26));
    const QStringList cleaned = sanitizeVoiceWakeTriggers(many);
    EXPECT_EQ(cleaned.size(), 32);
    EXPECT_EQ(cleaned.front().size(), 64);
}
