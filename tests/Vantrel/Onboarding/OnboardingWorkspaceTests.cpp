// The workspace set-up of onboarding in a temporary home: which folder, creating it with its
// seed files only when safe, recording the default in the configuration, the first-run need,
// and every failure text. The configuration store is a function over an in-memory object.
#include "Vantrel/Onboarding/OnboardingWorkspace.h"
#include "Vantrel/Skills/AgentWorkspace.h"
#include "Vantrel/Skills/AgentWorkspaceConfig.h"
#include "VantrelKit/Gateway/GatewayErrors.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using namespace vantrel;
using protocol::AnyCodable;
using vantrel::test::runVoidTask;

namespace {

struct WorkspaceRig
{
    test::IsolatedEnvironment isolated;
    ConnectionMode mode = ConnectionMode::local;
    AnyCodable::Object config;
    int saves = 0;
    bool failSave = false;
    std::unique_ptr<OnboardingWorkspace> workspace;

    WorkspaceRig()
    {
        OnboardingWorkspace::Dependencies d;
        d.loadConfig = [this]() -> QCoro::Task<AnyCodable::Object> {
            AnyCodable::Object copy = config; // a copy (docs/coroutines.md, rule 1)
            co_return copy;
        };
        d.saveConfig = [this](AnyCodable::Object root) -> QCoro::Task<void> {
            ++saves;
            if (failSave)
                throw GatewayTransportError(QStringLiteral("Config"), 2, QStringLiteral("disk full"));
            config = std::move(root);
            co_return;
        };
        d.defaultFolder = [this] { return defaultFolder(); };
        d.connectionMode = [this] { return mode; };
        workspace = std::make_unique<OnboardingWorkspace>(std::move(d));
    }
    QString defaultFolder() const { return QDir::homePath() + QStringLiteral("/.vantrel/workspace"); }
    void configure(const QString &path) { AgentWorkspaceConfig::setWorkspace(config, path); }
    void run()
    {
        ASSERT_TRUE(runVoidTask(workspace->loadWorkspaceDefaults()));
        ASSERT_TRUE(runVoidTask(workspace->ensureDefaultWorkspace()));
        workspace->refreshBootstrapStatus();
    }
};

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

} // namespace

TEST(OnboardingWorkspace, DefaultFolderIsCreatedAndRecorded)
{
    WorkspaceRig rig;
    rig.configure(QStringLiteral("   "));
    rig.run();
    EXPECT_EQ(rig.workspace->workspacePath(), QStringLiteral("~/.vantrel/workspace"));
    EXPECT_EQ(entries(rig.defaultFolder()),
        (QStringList { QStringLiteral("AGENTS.md"), QStringLiteral("BOOTSTRAP.md"), QStringLiteral("IDENTITY.md"),
            QStringLiteral("SOUL.md"), QStringLiteral("USER.md") }));
    EXPECT_EQ(AgentWorkspaceConfig::workspace(rig.config), QStringLiteral("~/.vantrel/workspace"));
    EXPECT_FALSE(rig.workspace->workspaceStatus());
    EXPECT_TRUE(rig.workspace->needsBootstrap());

    // A filled-in identity ends the ritual.
    QFile identity(rig.defaultFolder() + QStringLiteral("/IDENTITY.md"));
    ASSERT_TRUE(identity.open(QIODevice::WriteOnly));
    identity.write("# IDENTITY.md\n\n- Name: Nova\n");
    identity.close();
    rig.workspace->refreshBootstrapStatus();
    EXPECT_FALSE(rig.workspace->needsBootstrap());
}

TEST(OnboardingWorkspace, AConfiguredFolderIsCreatedButTheConfigurationKept)
{
    WorkspaceRig rig;
    rig.configure(QStringLiteral("~/agents/nova"));
    rig.run();
    EXPECT_TRUE(QFile::exists(QDir::homePath() + QStringLiteral("/agents/nova/AGENTS.md")));
    EXPECT_EQ(rig.saves, 0);
    EXPECT_EQ(rig.workspace->workspacePath(), QStringLiteral("~/agents/nova"));
}

TEST(OnboardingWorkspace, OutsideLocalModeNothingIsTouched)
{
    for (ConnectionMode mode : { ConnectionMode::remote, ConnectionMode::cloud, ConnectionMode::unconfigured }) {
        WorkspaceRig rig;
        rig.mode = mode;
        rig.run();
        EXPECT_EQ(rig.workspace->workspacePath(), QStringLiteral("~/.vantrel/workspace"));
        EXPECT_FALSE(QFileInfo::exists(rig.defaultFolder()));
        EXPECT_EQ(rig.saves, 0);
    }
}

TEST(OnboardingWorkspace, FailuresAreReported)
{
    {
        WorkspaceRig rig;
        ASSERT_TRUE(QDir().mkpath(rig.defaultFolder()));
        QFile other(rig.defaultFolder() + QStringLiteral("/notes.txt"));
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.close();
        rig.run();
        EXPECT_EQ(rig.workspace->workspaceStatus(),
            QStringLiteral("Workspace not touched: Folder isn't empty. Choose a new folder or add AGENTS.md first."));
        EXPECT_EQ(entries(rig.defaultFolder()), QStringList { QStringLiteral("notes.txt") });
        EXPECT_EQ(rig.saves, 0);
    }
    {
        WorkspaceRig rig;
        ASSERT_TRUE(QDir().mkpath(QDir::homePath() + QStringLiteral("/.vantrel")));
        QFile file(rig.defaultFolder());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        rig.run();
        EXPECT_EQ(rig.workspace->workspaceStatus(),
            QStringLiteral("Workspace not touched: Workspace path points to a file."));
    }
    {
        WorkspaceRig rig;
        rig.failSave = true;
        rig.run();
        EXPECT_EQ(rig.workspace->workspaceStatus(), QStringLiteral("Failed to save config: disk full"));
    }
}

TEST(OnboardingWorkspace, DisplayPaths)
{
    test::IsolatedEnvironment isolated;
    const QString home = QDir::homePath();
    EXPECT_EQ(AgentWorkspace::displayPath(home), QStringLiteral("~"));
    EXPECT_EQ(AgentWorkspace::displayPath(home + QStringLiteral("/a/b")), QStringLiteral("~/a/b"));
    EXPECT_EQ(AgentWorkspace::displayPath(QStringLiteral("/srv/agent")), QStringLiteral("/srv/agent"));
    EXPECT_EQ(AgentWorkspace::displayPath(home + QStringLiteral("x/y")), home + QStringLiteral("x/y"));
    EXPECT_EQ(AgentWorkspace::expandHome(QStringLiteral("~/a")), home + QStringLiteral("/a"));
}
