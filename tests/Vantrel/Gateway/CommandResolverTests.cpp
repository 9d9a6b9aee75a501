#include "Vantrel/Gateway/CommandResolver.h"
#include "Vantrel/Gateway/ShellExecutor.h"

#include "GatewayTestSupport.h"
#include "TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vantrel;
using vantrel::test::makeContext;
using vantrel::test::runTask;
using vantrel::test::writeScript;

namespace {

QString path(const QTemporaryDir &dir, const QString &relative)
{
    return QDir::cleanPath(dir.path() + QLatin1Char('/') + relative);
}

protocol::AnyCodable::Object remoteRoot()
{
    return protocol::AnyCodable::Object { { QStringLiteral("gateway"),
        protocol::AnyCodable(
            protocol::AnyCodable::Object { { QStringLiteral("mode"), protocol::AnyCodable("remote") } }) } };
}

} // namespace

TEST(CommandResolverPaths, PathEntriesFixedFoldersAndOrder)
{
    QTemporaryDir home;
    const auto context = makeContext(home.path(), QStringLiteral("/a::/usr/bin:/b:"));
    const QStringList expected { path(home, QStringLiteral(".local/share/pnpm")), QStringLiteral("/opt/homebrew/bin"),
        QStringLiteral("/usr/local/bin"), QStringLiteral("/usr/bin"), QStringLiteral("/bin"), QStringLiteral("/a"),
        QStringLiteral("/b") };
    EXPECT_EQ(CommandResolver::preferredPaths(context), expected);
}

// The list is the PATH of the app's children too: an entry that is the child's working folder
// (empty, ".", relative, a home that is no absolute path, "/proc/self/cwd") is left out.
TEST(CommandResolverPaths, OnlyAbsoluteFoldersOutsideDevAndProc)
{
    const auto context = makeContext(
        QStringLiteral("relative-home"), QStringLiteral(".:bin::/a:./tools:/proc/self/cwd:/dev/fd:/b:../up"));
    const QStringList expected { QStringLiteral("/opt/homebrew/bin"), QStringLiteral("/usr/local/bin"),
        QStringLiteral("/usr/bin"), QStringLiteral("/bin"), QStringLiteral("/a"), QStringLiteral("/b") };
    EXPECT_EQ(CommandResolver::preferredPaths(context), expected);
}

TEST(CommandResolverPaths, ManagedAndVersionManagerFoldersInOrder)
{
    QTemporaryDir home;
    QDir(home.path()).mkpath(QStringLiteral(".vantrel/bin"));
    QDir(home.path()).mkpath(QStringLiteral(".volta/bin"));
    for (const char *version : { "v20.11.1", "v22.2.0", "v22.16.0" })
        writeScript(path(home, QStringLiteral(".nvm/versions/node/%1/bin").arg(QLatin1String(version))),
            QStringLiteral("node"), QStringLiteral("exit 0"));
    QDir(home.path()).mkpath(QStringLiteral(".nvm/versions/node/v23.0.0/bin")); // no node inside: left out
    writeScript(path(home, QStringLiteral(".local/share/fnm/node-versions/v22.16.0/installation/bin")),
        QStringLiteral("node"), QStringLiteral("exit 0"));

    ToolContext context = makeContext(home.path(), QString());
    const QString resources = path(home, QStringLiteral("resources"));
    writeScript(
        resources + QStringLiteral("/vantrel-runtime/node/bin"), QStringLiteral("node"), QStringLiteral("exit 0"));
    context.resourceDir = resources;

    const QStringList expected {
        resources + QStringLiteral("/vantrel-runtime/node/bin"),
        path(home, QStringLiteral(".vantrel/bin")),
        path(home, QStringLiteral(".volta/bin")),
        path(home, QStringLiteral(".local/share/fnm/node-versions/v22.16.0/installation/bin")),
        path(home, QStringLiteral(".nvm/versions/node/v22.16.0/bin")),
        path(home, QStringLiteral(".nvm/versions/node/v22.2.0/bin")),
        path(home, QStringLiteral(".nvm/versions/node/v20.11.1/bin")),
        path(home, QStringLiteral(".local/share/pnpm")),
        QStringLiteral("/opt/homebrew/bin"),
        QStringLiteral("/usr/local/bin"),
        QStringLiteral("/usr/bin"),
        QStringLiteral("/bin"),
    };
    EXPECT_EQ(CommandResolver::preferredPaths(context), expected);
}

TEST(CommandResolverPaths, VersionEntriesSortNewestFirst)
{
    const struct
    {
        QStringList input;
        QStringList expected;
    } cases[] = {
        { { QStringLiteral("v20.11.1"), QStringLiteral("v22.2.0"), QStringLiteral("v22.16.0") },
            { QStringLiteral("v22.16.0"), QStringLiteral("v22.2.0"), QStringLiteral("v20.11.1") } },
        { { QStringLiteral("v22"), QStringLiteral("v22.0.0") }, { QStringLiteral("v22.0.0"), QStringLiteral("v22") } },
        { { QStringLiteral("current"), QStringLiteral("v0.0.1") },
            { QStringLiteral("v0.0.1"), QStringLiteral("current") } },
    };
    for (const auto &c : cases)
        EXPECT_EQ(CommandResolver::sortedVersionEntries(c.input), c.expected) << c.input.join(u',').toStdString();
}

TEST(CommandResolverPaths, FindExecutableWithEmptyListFindsNothing)
{
    QTemporaryDir home;
    writeScript(path(home, QStringLiteral("bin")), QStringLiteral("vantrel"), QStringLiteral("exit 0"));
    const auto context = makeContext(home.path(), path(home, QStringLiteral("bin")));
    EXPECT_FALSE(CommandResolver::findExecutable(context, QStringLiteral("vantrel"), QStringList {}).has_value());
    EXPECT_EQ(
        CommandResolver::findExecutable(context, QStringLiteral("vantrel")), path(home, QStringLiteral("bin/vantrel")));
}

TEST(CommandResolverPaths, ProjectRootFromSettingDefaultOrHome)
{
    QTemporaryDir home;
    QDir(home.path()).mkpath(QStringLiteral("work/gw"));
    auto context = makeContext(
        home.path(), QString(), { { QStringLiteral("vantrel.gatewayProjectRootPath"), QStringLiteral("~/work/gw") } });
    EXPECT_EQ(CommandResolver::projectRoot(context), path(home, QStringLiteral("work/gw")));

    context = makeContext(
        home.path(), QString(), { { QStringLiteral("vantrel.gatewayProjectRootPath"), QStringLiteral("~/missing") } });
    EXPECT_EQ(CommandResolver::projectRoot(context), home.path());
    QDir(home.path()).mkpath(QStringLiteral("Projects/vantrel"));
    EXPECT_EQ(CommandResolver::projectRoot(context), path(home, QStringLiteral("Projects/vantrel")));
}

TEST(CommandResolverCommand, ToolOnPathIsUsedDirectly)
{
    QTemporaryDir home;
    const QString bin = path(home, QStringLiteral(".vantrel/bin")); // searched before the system folders
    writeScript(bin, QStringLiteral("vantrel"), QStringLiteral("exit 0"));
    const auto context = makeContext(home.path(), bin);
    const auto command = runTask(CommandResolver::vantrelCommand(context, QStringLiteral("gateway"),
        { QStringLiteral("status"), QStringLiteral("--json") }, protocol::AnyCodable::Object {}));
    ASSERT_TRUE(command);
    EXPECT_EQ(*command,
        (QStringList { bin + QStringLiteral("/vantrel"), QStringLiteral("gateway"), QStringLiteral("status"),
            QStringLiteral("--json") }));
}

TEST(CommandResolverCommand, ProjectEntryWithNewEnoughRuntime)
{
    QTemporaryDir home;
    const QString bin = path(home, QStringLiteral(".vantrel/bin")); // searched before the system folders
    writeScript(bin, QStringLiteral("node"), QStringLiteral("echo v22.16.0"));
    test::writeFile(path(home, QStringLiteral("Projects/vantrel/vantrel.mjs")), "// entry");
    const auto context = makeContext(home.path(), bin);
    const auto command = runTask(CommandResolver::vantrelCommand(
        context, QStringLiteral("gateway"), { QStringLiteral("x") }, protocol::AnyCodable::Object {}));
    ASSERT_TRUE(command);
    EXPECT_EQ(*command,
        (QStringList { bin + QStringLiteral("/node"), path(home, QStringLiteral("Projects/vantrel/vantrel.mjs")),
            QStringLiteral("gateway"), QStringLiteral("x") }));
}

TEST(CommandResolverCommand, OldRuntimeFallsBackToPnpmThenToTheErrorCommand)
{
    QTemporaryDir home;
    const QString bin = path(home, QStringLiteral(".vantrel/bin")); // searched before the system folders
    writeScript(bin, QStringLiteral("node"), QStringLiteral("echo v20.1.0"));
    test::writeFile(path(home, QStringLiteral("Projects/vantrel/dist/index.js")), "// entry");
    const auto context = makeContext(home.path(), bin);

    const auto withoutPnpm = runTask(
        CommandResolver::vantrelCommand(context, QStringLiteral("gateway"), {}, protocol::AnyCodable::Object {}));
    ASSERT_TRUE(withoutPnpm);
    ASSERT_EQ(withoutPnpm->size(), 3);
    EXPECT_EQ(withoutPnpm->at(0), QStringLiteral("/bin/sh"));
    const auto run = runTask(ShellExecutor::runDetailed(*withoutPnpm));
    ASSERT_TRUE(run);
    EXPECT_EQ(run->exitCode, 1);
    EXPECT_TRUE(run->stderrText.startsWith(QStringLiteral("Found node 20.1.0 at ") + bin + QStringLiteral("/node")))
        << run->stderrText.toStdString();

    writeScript(bin, QStringLiteral("pnpm"), QStringLiteral("exit 0"));
    const auto withPnpm = runTask(CommandResolver::vantrelCommand(
        context, QStringLiteral("gateway"), { QStringLiteral("a") }, protocol::AnyCodable::Object {}));
    ASSERT_TRUE(withPnpm);
    EXPECT_EQ(*withPnpm,
        (QStringList { bin + QStringLiteral("/pnpm"), QStringLiteral("--silent"), QStringLiteral("vantrel"),
            QStringLiteral("gateway"), QStringLiteral("a") }));
}

TEST(CommandResolverCommand, NoRuntimeNoToolGivesTheMissingRuntimeText)
{
    QTemporaryDir home;
    const auto context = makeContext(home.path(), path(home, QStringLiteral("empty")));
    const auto command = runTask(
        CommandResolver::vantrelCommand(context, QStringLiteral("gateway"), {}, protocol::AnyCodable::Object {}));
    ASSERT_TRUE(command);
    // Which text depends on whether the machine has an older node; both name the minimum.
    EXPECT_EQ(command->first(), QStringLiteral("/bin/sh"));
    EXPECT_TRUE(command->at(2).contains(QStringLiteral("22.16.0")));
}

TEST(CommandResolverCommand, RemoteModeWithUnusableTargetResolvesLocally)
{
    QTemporaryDir home;
    const QString bin = path(home, QStringLiteral(".vantrel/bin")); // searched before the system folders
    writeScript(bin, QStringLiteral("vantrel"), QStringLiteral("exit 0"));
    for (const QString &target : { QString(), QStringLiteral("-oProxyCommand=x"), QStringLiteral("a b") }) {
        const auto context = makeContext(home.path(), bin, { { QStringLiteral("vantrel.remoteTarget"), target } });
        const auto command
            = runTask(CommandResolver::vantrelCommand(context, QStringLiteral("gateway"), {}, remoteRoot()));
        ASSERT_TRUE(command);
        EXPECT_EQ(command->first(), bin + QStringLiteral("/vantrel")) << target.toStdString();
    }
    const auto context
        = makeContext(home.path(), bin, { { QStringLiteral("vantrel.remoteTarget"), QStringLiteral("alice@box") } });
    const auto command = runTask(CommandResolver::vantrelCommand(context, QStringLiteral("gateway"), {}, remoteRoot()));
    ASSERT_TRUE(command);
    EXPECT_EQ(command->first(), QStringLiteral("/usr/bin/ssh"));
}

TEST(CommandResolverCommand, ErrorCommandPrintsTheMessageAndFails)
{
    const QString message = QStringLiteral("line one\nit's $HOME `x`");
    const auto run = runTask(ShellExecutor::runDetailed(CommandResolver::errorCommand(message)));
    ASSERT_TRUE(run);
    EXPECT_EQ(run->exitCode, 1);
    EXPECT_EQ(run->stderrText, message + QLatin1Char('\n'));
}
