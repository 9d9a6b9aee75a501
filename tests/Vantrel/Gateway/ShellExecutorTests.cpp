#include "Vantrel/Gateway/ShellExecutor.h"
#include "Vantrel/Platform/FakeProcessRunner.h"

#include "GatewayTestSupport.h"
#include "TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>

using namespace vantrel;
using vantrel::test::runTask;

namespace {

ShellExecutor::ShellResult runShell(QStringList command, std::optional<QString> cwd = std::nullopt,
    std::optional<QMap<QString, QString>> env = std::nullopt, std::optional<double> timeout = std::nullopt,
    ShellExecutor::Options options = {}, int deadlineMs = 10000)
{
    auto result = runTask(
        ShellExecutor::runDetailed(std::move(command), std::move(cwd), std::move(env), timeout, options), deadlineMs);
    EXPECT_TRUE(result.has_value()) << "run did not finish in time";
    return result.value_or(ShellExecutor::ShellResult {});
}

QStringList sh(const QString &script)
{
    return { QStringLiteral("/bin/sh"), QStringLiteral("-c"), script };
}

} // namespace

TEST(ShellExecutor, EmptyCommandStartsNothing)
{
    const auto result = runShell({});
    EXPECT_FALSE(result.exitCode.has_value());
    EXPECT_FALSE(result.success);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.errorMessage, QStringLiteral("empty command"));
}

TEST(ShellExecutor, MissingWorkingFolderIsALaunchFailure)
{
    const auto result = runShell(sh(QStringLiteral("true")), QStringLiteral("/nonexistent/folder/for/test"));
    EXPECT_FALSE(result.success);
    EXPECT_FALSE(result.exitCode.has_value());
    ASSERT_TRUE(result.errorMessage.has_value());
    EXPECT_TRUE(result.errorMessage->startsWith(QStringLiteral("failed to start: ")))
        << result.errorMessage->toStdString();
}

// The child's PATH keeps only absolute folders: a program of the name in the folder the run
// starts in is not found through an empty, "." or relative entry, whoever made the PATH.
TEST(ShellExecutor, TheChildsPathHoldsOnlyAbsoluteFolders)
{
    QTemporaryDir folder;
    test::writeScript(folder.path(), QStringLiteral("picked"), QStringLiteral("echo picked"));
    test::writeScript(folder.filePath(QStringLiteral("bin")), QStringLiteral("picked"), QStringLiteral("echo picked"));
    const QString path = QStringLiteral(".::bin:/proc/self/cwd:/usr/bin:/bin:");
    for (const bool exact : { false, true }) {
        SCOPED_TRACE(exact ? "exact environment" : "laid over this process's");
        ShellExecutor::Options options;
        options.exactEnvironment = exact;
        const auto found = runShell({ QStringLiteral("picked") }, folder.path(),
            QMap<QString, QString> { { QStringLiteral("PATH"), path } }, std::nullopt, options);
        EXPECT_EQ(found.exitCode, 127) << found.stdoutText.toStdString();
        const auto shown = runShell({ QStringLiteral("printenv"), QStringLiteral("PATH") }, folder.path(),
            QMap<QString, QString> { { QStringLiteral("PATH"), path } }, std::nullopt, options);
        EXPECT_EQ(shown.stdoutText, QStringLiteral("/usr/bin:/bin\n"));
    }
}

TEST(ShellExecutor, UnknownProgramIsEnvsExit127)
{
    const auto result = runShell({ QStringLiteral("vantrel-no-such-program-xyz") });
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.exitCode, 127);
    EXPECT_EQ(result.errorMessage, QStringLiteral("exit 127"));
    EXPECT_FALSE(result.stderrText.isEmpty());
}

TEST(ShellExecutor, LeadingDashIsNeverAnOptionOfEnv)
{
    // Without "--" env would take -i as its own option and run the shell with an empty
    // environment; here it is the (missing) program name.
    const auto result = runShell(
        { QStringLiteral("-i"), QStringLiteral("/bin/sh"), QStringLiteral("-c"), QStringLiteral("echo ran") });
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.exitCode, 127);
    EXPECT_FALSE(result.stdoutText.contains(QStringLiteral("ran")));
}

TEST(ShellExecutor, ExitStatusAndBothStreams)
{
    const auto result = runShell(sh(QStringLiteral("echo out; echo err >&2; exit 3")));
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.errorMessage, QStringLiteral("exit 3"));
    EXPECT_EQ(result.stdoutText, QStringLiteral("out\n"));
    EXPECT_EQ(result.stderrText, QStringLiteral("err\n"));
}

TEST(ShellExecutor, SuccessHasNoErrorMessage)
{
    const auto result = runShell(sh(QStringLiteral("printf hello")), std::nullopt, std::nullopt, 5.0);
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_FALSE(result.errorMessage.has_value());
    EXPECT_EQ(result.stdoutText, QStringLiteral("hello"));
}

TEST(ShellExecutor, SignalEndIsReportedAsItsNumber)
{
    const auto result = runShell(sh(QStringLiteral("kill -TERM $$")));
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.exitCode, SIGTERM);
    EXPECT_EQ(result.errorMessage, QStringLiteral("exit 15"));
}

TEST(ShellExecutor, ChildrenHearTerminationEvenWhenTheAppIgnoresIt)
{
    // After the app stops watching SIGTERM it ignores it; its children must not inherit that.
    struct sigaction ignore = {};
    struct sigaction saved = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGTERM, &ignore, &saved);
    const auto result = runShell(sh(QStringLiteral("kill -TERM $$; sleep 5")));
    ::sigaction(SIGTERM, &saved, nullptr);
    EXPECT_EQ(result.exitCode, SIGTERM);
}

TEST(ShellExecutor, EnvironmentEntriesAndHome)
{
    QTemporaryDir other;
    const auto result = runShell(sh(QStringLiteral("printf '%s|%s' \"$HOME\" \"$EXTRA\"")), std::nullopt,
        QMap<QString, QString> {
            { QStringLiteral("HOME"), other.path() }, { QStringLiteral("EXTRA"), QStringLiteral("x y") } });
    EXPECT_EQ(result.stdoutText, other.path() + QStringLiteral("|x y"));
}

TEST(ShellExecutor, HomeIsAlwaysSet)
{
    const QByteArray saved = qgetenv("HOME");
    qunsetenv("HOME");
    const auto result = runShell(sh(QStringLiteral("printf '%s' \"${HOME-unset}\"")));
    qputenv("HOME", saved);
    EXPECT_TRUE(result.success);
    EXPECT_NE(result.stdoutText, QStringLiteral("unset"));
    EXPECT_FALSE(result.stdoutText.isEmpty());
}

TEST(ShellExecutor, WorkingFolderDefaultsToHome)
{
    test::IsolatedEnvironment isolated;
    const auto result = runShell(sh(QStringLiteral("pwd")));
    EXPECT_EQ(result.stdoutText.trimmed(), QDir(isolated.path(QStringLiteral("home"))).canonicalPath());
}

TEST(ShellExecutor, StandardInputIsTheNullDevice)
{
    const auto result = runShell(sh(QStringLiteral("cat; echo end")), std::nullopt, std::nullopt, 5.0);
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.stdoutText, QStringLiteral("end\n"));
}

TEST(ShellExecutor, InvalidUtf8OutputReadsEmpty)
{
    const auto result = runShell(sh(QStringLiteral("printf '\\377\\376'; echo ok >&2; exit 4")));
    EXPECT_EQ(result.exitCode, 4);
    EXPECT_TRUE(result.stdoutText.isEmpty());
    EXPECT_EQ(result.stderrText, QStringLiteral("ok\n"));
}

TEST(ShellExecutor, TimeOutDiscardsOutputAndReportsTimeout)
{
    const auto result = runShell(sh(QStringLiteral("echo early; exec sleep 30")), std::nullopt, std::nullopt, 0.2);
    EXPECT_TRUE(result.timedOut);
    EXPECT_FALSE(result.success);
    EXPECT_FALSE(result.exitCode.has_value());
    EXPECT_TRUE(result.stdoutText.isEmpty());
    EXPECT_EQ(result.errorMessage, QStringLiteral("timeout"));
}

TEST(ShellExecutor, ChildIgnoringTerminationIsKilledAfterGrace)
{
    ShellExecutor::Options options;
    options.killGrace = std::chrono::milliseconds(200);
    // The shell ignores SIGTERM and so does its child; only SIGKILL ends them.
    const auto result = runShell(
        sh(QStringLiteral("trap '' TERM; sleep 30; echo never")), std::nullopt, std::nullopt, 0.2, options, 5000);
    EXPECT_TRUE(result.timedOut);
    EXPECT_EQ(result.errorMessage, QStringLiteral("timeout"));
}

TEST(ShellExecutor, DescendantHoldingThePipesDoesNotDelayTheResult)
{
    // The background sleep keeps both pipes open after the shell has exited.
    const auto result = runShell(sh(QStringLiteral("sleep 30 & echo $!")), std::nullopt, std::nullopt, 20.0, {}, 5000);
    EXPECT_TRUE(result.success);
    const qint64 pid = result.stdoutText.trimmed().toLongLong();
    if (pid > 0)
        ::kill(pid_t(pid), SIGKILL);
}

TEST(ShellExecutor, NonPositiveOrNonFiniteLimitsMeanNoLimitGiven)
{
    for (const double limit : { 0.0, -1.0, std::nan("") }) {
        const auto result = runShell(sh(QStringLiteral("echo fine")), std::nullopt, std::nullopt, limit);
        EXPECT_TRUE(result.success) << limit;
        EXPECT_FALSE(result.timedOut) << limit;
    }
}

// A run the caller gives no limit (an agent's long build) is never cut short; a given limit is
// handed to the runner as it is.
TEST(ShellExecutor, OnlyAGivenLimitIsALimit)
{
    struct Case
    {
        std::optional<double> seconds;
        std::optional<std::chrono::milliseconds> limit;
    };
    const QList<Case> cases { { std::nullopt, std::nullopt }, { 0.0, std::nullopt }, { -1.0, std::nullopt },
        { std::nan(""), std::nullopt }, { 1e300, std::nullopt }, { 2.5, std::chrono::milliseconds(2500) },
        { 900.0, std::chrono::minutes(15) } };
    for (const Case &c : cases) {
        std::optional<std::optional<std::chrono::milliseconds>> seen;
        FakeProcessRunner runner([&](const ProcessSpec &spec) {
            seen = spec.timeout;
            return FakeProcessRunner::exited(0);
        });
        ShellExecutor::Options options;
        options.runner = &runner;
        runShell({ QStringLiteral("true") }, std::nullopt, std::nullopt, c.seconds, options);
        ASSERT_TRUE(seen.has_value());
        EXPECT_EQ(*seen, c.limit) << c.seconds.value_or(-99);
    }
}

TEST(ShellExecutor, OutputIsCapped)
{
    ShellExecutor::Options options;
    options.outputCap = 1000;
    const auto result = runShell(
        sh(QStringLiteral("head -c 2000000 /dev/zero | tr '\\0' a")), std::nullopt, std::nullopt, 10.0, options);
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.stdoutText,
        QString(1000, QLatin1Char('a')) + QStringLiteral("\n[output truncated: more than 1000 bytes]"));
}

// A cap that falls inside a character keeps the whole characters before it, on both streams,
// and says that the stream was cut; a stream that fits is left as it is.
TEST(ShellExecutor, CappedOutputEndsOnACharacter)
{
    struct Case
    {
        const char *name;
        const char *printed; // printf's format: octal escapes for the bytes
        const char *kept; // UTF-8
        bool cut;
    };
    const Case cases[] = {
        { "inside a two-byte character", "aaaa\\303\\251bb", "aaaa", true },
        { "inside a three-byte character", "aaa\\342\\202\\254b", "aaa", true },
        { "after the second byte of a four-byte one", "aaa\\360\\237\\230\\200", "aaa", true },
        { "after the third byte of a four-byte one", "aa\\360\\237\\230\\200", "aa", true },
        { "on a boundary", "aaa\\303\\251b", "aaa\xc3\xa9", true },
        { "fits whole", "a\\303\\251b",
            "a\xc3\xa9"
            "b",
            false },
    };
    ShellExecutor::Options options;
    options.outputCap = 5;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString format = QString::fromUtf8(c.printed);
        const auto result = runShell(
            sh(QStringLiteral("printf '%1'; printf '%1' >&2").arg(format)), std::nullopt, std::nullopt, 10.0, options);
        EXPECT_TRUE(result.success);
        const QString expected = QString::fromUtf8(c.kept)
            + (c.cut ? QStringLiteral("\n[output truncated: more than 5 bytes]") : QString());
        EXPECT_EQ(result.stdoutText, expected);
        EXPECT_EQ(result.stderrText, expected);
    }
}

TEST(ShellExecutor, ResponsePayloadPrefersStdoutThenStderr)
{
    struct Case
    {
        QString script;
        bool ok;
        std::optional<QByteArray> payload;
    };
    const Case cases[] = {
        { QStringLiteral("echo out; echo err >&2"), true, QByteArray("out\n") },
        { QStringLiteral("echo complaint >&2; exit 2"), false, QByteArray("complaint\n") },
        { QStringLiteral("exit 0"), true, std::nullopt },
    };
    for (const Case &c : cases) {
        const auto response = runTask(ShellExecutor::run(sh(c.script)));
        ASSERT_TRUE(response.has_value());
        EXPECT_EQ(response->ok, c.ok) << c.script.toStdString();
        EXPECT_EQ(response->payload, c.payload) << c.script.toStdString();
    }
}

TEST(ShellExecutor, TimeOutAlsoEndsWhatTheChildStarted)
{
    QTemporaryDir dir;
    const QString pidFile = dir.filePath(QStringLiteral("pid"));
    const auto result
        = runShell(sh(QStringLiteral("sleep 30 & echo $! > '%1'; wait").arg(pidFile)), std::nullopt, std::nullopt, 2.0);
    EXPECT_TRUE(result.timedOut);
    QFile file(pidFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const pid_t pid = pid_t(file.readAll().trimmed().toLongLong());
    ASSERT_GT(pid, 0);
    // The background sleep was in the child's process group: gone (or a zombie of init).
    EXPECT_TRUE(test::waitUntil(
        [&] {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
            if (!stat.open(QIODevice::ReadOnly))
                return true;
            const QByteArray text = stat.readAll();
            return text.mid(text.lastIndexOf(')') + 2, 1) == "Z";
        },
        5000));
}
