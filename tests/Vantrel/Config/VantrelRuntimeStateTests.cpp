#include "Vantrel/Config/VantrelPaths.h"
#include "Vantrel/Config/VantrelRuntimeState.h"

#include "ConfigTestSupport.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace vantrel;

TEST(VantrelRuntimeState, PathsFollowTheOverrides)
{
    struct Case
    {
        EnvironmentMap environment;
        VantrelRuntimePaths expected;
    };
    const QString home = QStringLiteral("/Users/a");
    const std::vector<Case> cases = {
        { {},
            { QStringLiteral("/Users/a/.vantrel"), QStringLiteral("/Users/a/.vantrel/vantrel.json"),
                QStringLiteral("/Users/a/.vantrel/workspace"),
                QStringLiteral("/Users/a/.vantrel/disable-launchagent") } },
        // Blanks only are ignored; blanks around a value are dropped.
        { { { QStringLiteral("VANTREL_STATE_DIR"), QStringLiteral(" \t\n") } },
            { QStringLiteral("/Users/a/.vantrel"), QStringLiteral("/Users/a/.vantrel/vantrel.json"),
                QStringLiteral("/Users/a/.vantrel/workspace"),
                QStringLiteral("/Users/a/.vantrel/disable-launchagent") } },
        { { { QStringLiteral("VANTREL_STATE_DIR"), QStringLiteral(" /tmp/s ") } },
            { QStringLiteral("/tmp/s"), QStringLiteral("/tmp/s/vantrel.json"), QStringLiteral("/tmp/s/workspace"),
                QStringLiteral("/tmp/s/disable-launchagent") } },
        // "~" is not expanded.
        { { { QStringLiteral("VANTREL_STATE_DIR"), QStringLiteral("~/s") } },
            { QStringLiteral("~/s"), QStringLiteral("~/s/vantrel.json"), QStringLiteral("~/s/workspace"),
                QStringLiteral("~/s/disable-launchagent") } },
        { { { QStringLiteral("VANTREL_STATE_DIR"), QStringLiteral("/a") },
              { QStringLiteral("VANTREL_CONFIG_PATH"), QStringLiteral("/b/c.json") } },
            { QStringLiteral("/a"), QStringLiteral("/b/c.json"), QStringLiteral("/a/workspace"),
                QStringLiteral("/a/disable-launchagent") } },
        // The config path does not move the state folder.
        { { { QStringLiteral("VANTREL_CONFIG_PATH"), QStringLiteral("/b/c.json") } },
            { QStringLiteral("/Users/a/.vantrel"), QStringLiteral("/b/c.json"),
                QStringLiteral("/Users/a/.vantrel/workspace"),
                QStringLiteral("/Users/a/.vantrel/disable-launchagent") } },
    };
    for (const Case &c : cases) {
        const VantrelRuntimePaths paths = VantrelRuntimeState::paths(c.environment, home);
        EXPECT_EQ(paths.stateDirURL, c.expected.stateDirURL);
        EXPECT_EQ(paths.configURL, c.expected.configURL);
        EXPECT_EQ(paths.workspaceURL, c.expected.workspaceURL);
        EXPECT_EQ(paths.disableLaunchAgentMarkerURL, c.expected.disableLaunchAgentMarkerURL);
        EXPECT_TRUE(paths == c.expected);
    }
}

TEST(VantrelRuntimeState, MainSessionKey)
{
    const std::vector<std::pair<std::optional<QString>, QString>> cases = {
        { std::nullopt, QStringLiteral("agent:main:main") },
        { QString(), QStringLiteral("agent:main:main") },
        { QStringLiteral("main"), QStringLiteral("agent:main:main") },
        { QStringLiteral(" work "), QStringLiteral("agent:main:work") },
        { QStringLiteral("global"), QStringLiteral("global") },
        { QStringLiteral("  global\n"), QStringLiteral("global") },
        { QStringLiteral("\n"), QStringLiteral("agent:main:main") },
        { QStringLiteral("agent:x"), QStringLiteral("agent:main:agent:x") },
    };
    for (const auto &[base, expected] : cases)
        EXPECT_EQ(VantrelRuntimeState::canonicalMainSessionKey(base), expected)
            << base.value_or(QStringLiteral("<absent>")).toStdString();
}

TEST(VantrelRuntimeState, SessionKeysMatch)
{
    struct Case
    {
        const char *a;
        const char *b;
        bool match;
    };
    const Case cases[] = {
        { " main", "agent:main:main ", true },
        { "agent:main:main", "main", true },
        { "main", "main", true },
        { "agent:main:main", "global", false },
        { "Main", "main", false },
        { "agent:main:work", "work", false },
    };
    for (const Case &c : cases)
        EXPECT_EQ(VantrelRuntimeState::sessionKeysMatch(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.match)
            << c.a << " / " << c.b;
}

TEST(VantrelPaths, ReadsTheLiveEnvironmentEveryTime)
{
    test::IsolatedEnvironment environment;
    EXPECT_EQ(VantrelPaths::configURL(), environment.path(QStringLiteral("state/vantrel.json")));
    qputenv("VANTREL_CONFIG_PATH", environment.path(QStringLiteral("other.json")).toUtf8());
    EXPECT_EQ(VantrelPaths::configURL(), environment.path(QStringLiteral("other.json")));
    EXPECT_EQ(VantrelPaths::workspaceURL(), environment.path(QStringLiteral("state/workspace")));
    qunsetenv("VANTREL_STATE_DIR");
    EXPECT_EQ(VantrelPaths::stateDirURL(), QDir::homePath() + QStringLiteral("/.vantrel"));
    qputenv("HOME", environment.path(QStringLiteral("elsewhere")).toUtf8());
    EXPECT_EQ(VantrelPaths::stateDirURL(), environment.path(QStringLiteral("elsewhere/.vantrel")));
    qputenv("VANTREL_STATE_DIR", "  ");
    EXPECT_EQ(VantrelPaths::stateDirURL(), environment.path(QStringLiteral("elsewhere/.vantrel")));
}

TEST(VantrelPaths, PrivateFoldersAreOwnerOnly)
{
    test::IsolatedEnvironment environment;
    ASSERT_TRUE(VantrelPaths::ensureStateDirExists());
    EXPECT_EQ(test::fileMode(VantrelPaths::stateDirURL()), 0700u);
    const QString folder = environment.path(QStringLiteral("state/a/b"));
    ASSERT_TRUE(VantrelPaths::ensurePrivateDirectory(folder));
    EXPECT_EQ(test::fileMode(environment.path(QStringLiteral("state"))), 0700u);
    EXPECT_EQ(test::fileMode(folder), 0700u);
    // An existing folder is left as it is.
    QFile::setPermissions(
        folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup);
    ASSERT_TRUE(VantrelPaths::ensurePrivateDirectory(folder));
    EXPECT_EQ(test::fileMode(folder), 0750u);
    // A file in the way is an error, not a crash.
    test::writeFile(environment.path(QStringLiteral("plain")), "x");
    QString error;
    EXPECT_FALSE(VantrelPaths::ensurePrivateDirectory(environment.path(QStringLiteral("plain/sub")), &error));
    EXPECT_FALSE(error.isEmpty());
}
