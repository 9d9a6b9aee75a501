// The agent workspace: safety verdicts, seeding, the first-run rule and the "~" form, in
// temporary folders under a temporary home; the workspace setting in the configuration.

#include "Vantrel/Skills/AgentWorkspace.h"
#include "Vantrel/Skills/AgentWorkspaceConfig.h"
#include "VantrelProtocol/Json.h"

#include "AsAUser.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

using namespace vantrel;
using namespace Qt::Literals::StringLiterals;
using protocol::AnyCodable;

namespace {

void write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList sortedEntries(const QString &path)
{
    QStringList entries = QDir(path).entryList(QDir::Files | QDir::Hidden);
    entries.sort();
    return entries;
}

const QStringList allSeeds { "AGENTS.md"_L1, "BOOTSTRAP.md"_L1, "IDENTITY.md"_L1, "SOUL.md"_L1, "USER.md"_L1 };

class AgentWorkspaceTest : public ::testing::Test
{
protected:
    test::IsolatedEnvironment environment;
    QTemporaryDir dir;
    QString path(const QString &name) const { return dir.filePath(name); }
};

TEST_F(AgentWorkspaceTest, MissingFolderIsSafeAndSeededWithAllFive)
{
    const QString ws = path("ws/inner"_L1);
    EXPECT_FALSE(AgentWorkspace::bootstrapSafety(ws).unsafeReason);
    EXPECT_TRUE(AgentWorkspace::isWorkspaceEmpty(ws));
    EXPECT_TRUE(AgentWorkspace::needsBootstrap(ws));
    EXPECT_EQ(AgentWorkspace::bootstrap(ws), QDir(ws).filePath("AGENTS.md"_L1));
    EXPECT_EQ(sortedEntries(ws), allSeeds);
    EXPECT_TRUE(AgentWorkspace::needsBootstrap(ws));
    EXPECT_EQ(read(QDir(ws).filePath("IDENTITY.md"_L1)), AgentWorkspace::builtInTemplate("IDENTITY.md"_L1).toUtf8());
    // A second call writes nothing; a deleted seed file comes back, BOOTSTRAP.md does not.
    QFile::remove(QDir(ws).filePath("SOUL.md"_L1));
    QFile::remove(QDir(ws).filePath("BOOTSTRAP.md"_L1));
    AgentWorkspace::bootstrap(ws);
    EXPECT_EQ(sortedEntries(ws), (QStringList { "AGENTS.md"_L1, "IDENTITY.md"_L1, "SOUL.md"_L1, "USER.md"_L1 }));
    EXPECT_FALSE(AgentWorkspace::needsBootstrap(ws));
}

TEST_F(AgentWorkspaceTest, BuiltInTextsHaveTheirSizes)
{
    EXPECT_EQ(AgentWorkspace::builtInTemplate("SOUL.md"_L1).size(), 233);
    EXPECT_EQ(AgentWorkspace::builtInTemplate("IDENTITY.md"_L1).size(), 68);
    EXPECT_EQ(AgentWorkspace::builtInTemplate("USER.md"_L1).size(), 109);
    for (const QString &name : allSeeds) {
        const QString text = AgentWorkspace::builtInTemplate(name);
        EXPECT_TRUE(text.startsWith("# "_L1 + name)) << name.toStdString();
        EXPECT_FALSE(text.endsWith('\n'_L1)) << name.toStdString();
    }
}

TEST_F(AgentWorkspaceTest, AFileIsNoWorkspace)
{
    const QString file = path("file"_L1);
    write(file, "x");
    EXPECT_EQ(AgentWorkspace::bootstrapSafety(file).unsafeReason, "Workspace path points to a file."_L1);
    EXPECT_FALSE(AgentWorkspace::isWorkspaceEmpty(file));
    EXPECT_TRUE(AgentWorkspace::needsBootstrap(file));
    EXPECT_THROW(AgentWorkspace::bootstrap(file), AgentWorkspaceError);
    EXPECT_EQ(read(file), "x");
}

TEST_F(AgentWorkspaceTest, IgnoredEntriesDoNotCount)
{
    const QString ws = path("ws"_L1);
    QDir().mkpath(ws + "/.git"_L1);
    write(ws + "/.DS_Store"_L1, "");
    write(ws + "/.gitignore"_L1, "*.tmp\n");
    EXPECT_FALSE(AgentWorkspace::bootstrapSafety(ws).unsafeReason);
    EXPECT_TRUE(AgentWorkspace::isWorkspaceEmpty(ws));
    AgentWorkspace::bootstrap(ws);
    for (const QString &name : allSeeds)
        EXPECT_TRUE(QFile::exists(QDir(ws).filePath(name))) << name.toStdString();
}

TEST_F(AgentWorkspaceTest, OtherContentNeedsAnAgentsFile)
{
    const QString ws = path("ws"_L1);
    QDir().mkpath(ws);
    write(ws + "/notes.txt"_L1, "mine");
    EXPECT_EQ(AgentWorkspace::bootstrapSafety(ws).unsafeReason,
        "Folder isn't empty. Choose a new folder or add AGENTS.md first."_L1);
    write(ws + "/AGENTS.md"_L1, "my own rules\n");
    EXPECT_FALSE(AgentWorkspace::bootstrapSafety(ws).unsafeReason);
    AgentWorkspace::bootstrap(ws);
    EXPECT_EQ(read(ws + "/AGENTS.md"_L1), "my own rules\n");
    EXPECT_EQ(sortedEntries(ws),
        (QStringList { "AGENTS.md"_L1, "IDENTITY.md"_L1, "SOUL.md"_L1, "USER.md"_L1, "notes.txt"_L1 }));
}

TEST_F(AgentWorkspaceTest, UnlistableFolderIsNotInspected)
{
    const QString ws = path("locked"_L1);
    QDir().mkpath(ws);
    write(ws + "/x"_L1, "");
    QFile::setPermissions(ws, QFileDevice::WriteOwner);
    std::optional<QString> unsafeReason;
    bool empty = true;
    ASSERT_TRUE(test::asAUser([&] {
        unsafeReason = AgentWorkspace::bootstrapSafety(ws).unsafeReason;
        empty = AgentWorkspace::isWorkspaceEmpty(ws);
    }));
    EXPECT_EQ(unsafeReason, "Couldn't inspect the workspace folder."_L1);
    EXPECT_FALSE(empty);
    QFile::setPermissions(ws, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST_F(AgentWorkspaceTest, FirstRunRule)
{
    struct Case
    {
        const char *what;
        QByteArray identity;
        bool bootstrapFile;
        bool extraFile;
        bool needs;
    };
    const std::vector<Case> cases {
        { "empty fields, ritual, seeds only", "# IDENTITY.md\n\n- Name:\n- Vibe:  \n", true, false, true },
        { "empty fields, ritual, one more file", "- Name:\n", true, true, false },
        { "a name filled in", "- Name: Nova\n", true, false, false },
        { "ritual done", "- Name:\n", false, false, false },
        { "a line without a hyphen", "Name: Nova\n", true, false, true },
    };
    for (const Case &c : cases) {
        QTemporaryDir ws;
        write(ws.filePath("IDENTITY.md"_L1), c.identity);
        write(ws.filePath("AGENTS.md"_L1), "a");
        if (c.bootstrapFile)
            write(ws.filePath("BOOTSTRAP.md"_L1), "b");
        if (c.extraFile)
            write(ws.filePath("diary.md"_L1), "c");
        EXPECT_EQ(AgentWorkspace::needsBootstrap(ws.path()), c.needs) << c.what;
    }
}

TEST_F(AgentWorkspaceTest, TemplatesDropFrontMatterAndSkipBlankOnes)
{
    const QString blank = path("blank.md"_L1);
    const QString withFront = path("front.md"_L1);
    const QString unclosed = path("unclosed.md"_L1);
    const QString notUtf8 = path("latin1.md"_L1);
    write(blank, "  \n\n");
    write(withFront, "---\ntitle: x\n---\n\n# Body\n\ntext\n\n\n");
    write(unclosed, "---\nno end\n");
    write(notUtf8, "caf\xe9\n");
    EXPECT_EQ(AgentWorkspace::loadTemplate({ path("missing.md"_L1), notUtf8, blank, withFront }, "fb"_L1),
        "# Body\n\ntext\n"_L1);
    EXPECT_EQ(AgentWorkspace::loadTemplate(QStringList { unclosed }, "fb"_L1), "---\nno end\n"_L1);
    EXPECT_EQ(AgentWorkspace::loadTemplate(QStringList { blank }, "fb"_L1), "fb"_L1);
    // The app's own resources come first.
    const QStringList candidates = AgentWorkspace::templateCandidates("AGENTS.md"_L1);
    ASSERT_FALSE(candidates.isEmpty());
    EXPECT_EQ(candidates.first(), ":/templates/AGENTS.md"_L1);
}

TEST_F(AgentWorkspaceTest, DisplayPath)
{
    const QString home = QDir::homePath();
    EXPECT_EQ(AgentWorkspace::displayPath(home), "~"_L1);
    EXPECT_EQ(AgentWorkspace::displayPath(home + "/.vantrel/workspace"_L1), "~/.vantrel/workspace"_L1);
    EXPECT_EQ(AgentWorkspace::displayPath(home + "2/ws"_L1), home + "2/ws"_L1);
    EXPECT_EQ(AgentWorkspace::displayPath("/srv/ws"_L1), "/srv/ws"_L1);
}

AnyCodable::Object json(const char *text)
{
    return protocol::Json::parse(QByteArrayView(text))->asObject();
}

TEST(AgentWorkspaceConfig, ReadsAndWritesOnlyItsKey)
{
    EXPECT_EQ(
        AgentWorkspaceConfig::workspace(json(R"({"agents":{"defaults":{"workspace":"  ~/ws "}}})")), "  ~/ws "_L1);
    EXPECT_FALSE(AgentWorkspaceConfig::workspace(json(R"({"agents":"x"})")));
    EXPECT_FALSE(AgentWorkspaceConfig::workspace(json(R"({"agents":{"defaults":{"workspace":1}}})")));

    AnyCodable::Object config = json(R"({"gateway":{"port":1},"agents":{"list":[],"defaults":{"model":"m"}}})");
    AgentWorkspaceConfig::setWorkspace(config, "  ~/ws \n"_L1);
    EXPECT_EQ(AnyCodable(config),
        AnyCodable(json(R"({"gateway":{"port":1},"agents":{"list":[],"defaults":{"model":"m","workspace":"~/ws"}}})")));
    AgentWorkspaceConfig::setWorkspace(config, std::nullopt);
    EXPECT_EQ(AnyCodable(config),
        AnyCodable(json(R"({"gateway":{"port":1},"agents":{"list":[],"defaults":{"model":"m"}}})")));

    AnyCodable::Object only = json(R"({"agents":{"defaults":{"workspace":"/ws"}},"x":1})");
    AgentWorkspaceConfig::setWorkspace(only, "   "_L1);
    EXPECT_EQ(AnyCodable(only), AnyCodable(json(R"({"x":1})")));

    AnyCodable::Object wrongKind = json(R"({"agents":"text"})");
    AgentWorkspaceConfig::setWorkspace(wrongKind, "/ws"_L1);
    EXPECT_EQ(AnyCodable(wrongKind), AnyCodable(json(R"({"agents":{"defaults":{"workspace":"/ws"}}})")));
}

} // namespace
