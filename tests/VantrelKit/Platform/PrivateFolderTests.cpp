// The app's folders and settings files on a real disk, under the usual umask 022.

#include "VantrelKit/Logging/LogFolder.h"
#include "VantrelKit/Platform/PrivateFolder.h"
#include "VantrelKit/Platform/SettingsSuite.h"
#include "VantrelKit/Platform/XdgFolders.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

using namespace vantrel;
using vantrel::test::IsolatedEnvironment;
using vantrel::test::modeOf;
using vantrel::test::Umask;

namespace {

bool makeFolder(const QString &path, int mode)
{
    return QDir().mkpath(path) && ::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0;
}

} // namespace

TEST(PrivateFolder, LogFolderIsPrivateAndOnlyTheAppsOwnFoldersAreTightened)
{
    struct Case
    {
        const char *name;
        bool stateHomeExists;
        int appFolderMode; // 0: missing
        int expectedStateHomeMode;
    };
    const Case cases[] = {
        { "fresh home", false, 0, 0700 }, // missing XDG base: created 0700
        { "existing wide state home", true, 0, 0755 }, // never changed
        { "existing wide app folder", true, 0755, 0755 },
        { "existing private app folder", true, 0700, 0755 },
    };
    for (const Case &c : cases) {
        IsolatedEnvironment env;
        const Umask mask(022);
        qunsetenv("VANTREL_LOG_DIR");
        const QString stateHome = XdgFolders::stateHome();
        if (c.stateHomeExists) {
            ASSERT_TRUE(makeFolder(stateHome, 0755));
        }
        if (c.appFolderMode) {
            ASSERT_TRUE(makeFolder(stateHome + QStringLiteral("/Vantrel"), c.appFolderMode));
        }

        EXPECT_FALSE(LogFolder::ensure()) << c.name;

        EXPECT_EQ(LogFolder::path(), stateHome + QStringLiteral("/Vantrel/logs")) << c.name;
        EXPECT_EQ(modeOf(LogFolder::path()), 0700) << c.name;
        EXPECT_EQ(modeOf(stateHome + QStringLiteral("/Vantrel")), 0700) << c.name;
        EXPECT_EQ(modeOf(stateHome), c.expectedStateHomeMode) << c.name;
    }
}

TEST(PrivateFolder, AFolderNamedByTheEnvironmentIsCreatedPrivateButNeverChanged)
{
    IsolatedEnvironment env;
    const Umask mask(022);
    const QString chosen = env.path(QStringLiteral("chosen logs"));
    qputenv("VANTREL_LOG_DIR", QFile::encodeName(chosen));
    EXPECT_FALSE(LogFolder::ensure());
    EXPECT_EQ(modeOf(chosen), 0700);

    ASSERT_EQ(::chmod(QFile::encodeName(chosen).constData(), 0755), 0);
    EXPECT_FALSE(LogFolder::ensure());
    EXPECT_EQ(modeOf(chosen), 0755);
}

TEST(PrivateFolder, LinksAreNeverFollowedToChangeAFolderElsewhere)
{
    IsolatedEnvironment env;
    const Umask mask(022);
    const QString elsewhere = env.path(QStringLiteral("shared"));
    ASSERT_TRUE(makeFolder(elsewhere, 0755));
    const QString stateHome = XdgFolders::stateHome();
    ASSERT_TRUE(makeFolder(stateHome, 0755));
    ASSERT_TRUE(QFile::link(elsewhere, stateHome + QStringLiteral("/Vantrel")));

    EXPECT_FALSE(
        PrivateFolder::ensure(stateHome + QStringLiteral("/Vantrel/logs"), stateHome + QStringLiteral("/Vantrel")));
    EXPECT_EQ(modeOf(elsewhere), 0755);
    EXPECT_EQ(modeOf(elsewhere + QStringLiteral("/logs")), 0700); // created, so private
}

TEST(PrivateFolder, SomethingElseInTheWayIsAClearError)
{
    IsolatedEnvironment env;
    const QString file = env.path(QStringLiteral("plain"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const auto error = PrivateFolder::ensure(file + QStringLiteral("/below"), file);
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->contains(file)) << error->toStdString();
    EXPECT_TRUE(PrivateFolder::ensure(file, {}));
}

TEST(SettingsSuite, FolderAndFileArePrivateAndStaySo)
{
    IsolatedEnvironment env;
    const Umask mask(022);
    const QString name = QStringLiteral("ai.vantrel.shared");
    EXPECT_EQ(
        SettingsSuite::write(name, { { QStringLiteral("relay"), QVariant(QStringLiteral("on")) } }), std::nullopt);
    const QString path = SettingsSuite::filePath(name);
    EXPECT_EQ(modeOf(path), 0600);
    EXPECT_EQ(modeOf(QFileInfo(path).absolutePath()), 0700);
    EXPECT_EQ(modeOf(XdgFolders::configHome()), 0700); // did not exist: created private

    // A file left wider by an older version is tightened; a rewrite keeps it private.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    EXPECT_EQ(SettingsSuite::open(name)->value(QStringLiteral("relay")).toString(), QStringLiteral("on"));
    EXPECT_EQ(
        SettingsSuite::write(name, { { QStringLiteral("relay"), QVariant(QStringLiteral("off")) } }), std::nullopt);
    EXPECT_EQ(modeOf(path), 0600);
    EXPECT_EQ(SettingsSuite::open(name)->value(QStringLiteral("relay")).toString(), QStringLiteral("off"));
}

// The suite's file stays one that QSettings reads as it wrote it: a file an older version wrote
// through QSettings keeps every other key when one is changed, and each kind of value reads back.
TEST(SettingsSuite, WritesWhatQSettingsReadsAndKeepsTheOtherKeys)
{
    IsolatedEnvironment env;
    const QString name = QStringLiteral("group.ai.vantrel.shared");
    const QString path = SettingsSuite::filePath(name);
    const std::map<QString, QVariant> values {
        { QStringLiteral("share.defaultInstruction"),
            QVariant(QStringLiteral("  Say, \"hi\"; then\tstop\n\u00e9\u4e16 ")) },
        { QStringLiteral("share.relay.config"), QVariant(QByteArray("{\"a\":1}\0\xff", 9)) },
        { QStringLiteral("@odd key/with slash"), QVariant(QStringLiteral("@value")) },
        { QStringLiteral("General"), QVariant(QStringLiteral("general")) },
        { QStringLiteral("list"), QVariant(QStringList { QStringLiteral("a"), QStringLiteral("b,c") }) },
    };
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    {
        QSettings older(path, QSettings::IniFormat);
        for (const auto &[key, value] : values)
            older.setValue(key, value);
        older.setValue(QStringLiteral("gone"), 1);
        older.sync();
        ASSERT_EQ(older.status(), QSettings::NoError);
    }
    ASSERT_EQ(SettingsSuite::write(name,
                  { { QStringLiteral("number"), QVariant(42) }, { QStringLiteral("flag"), QVariant(true) },
                      { QStringLiteral("gone"), std::nullopt } }),
        std::nullopt);
    EXPECT_EQ(modeOf(path), 0600);

    // Read from a copy under a new name, as another process would: QSettings keeps in memory
    // what it read of a file.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString copy = env.path(QStringLiteral("copy.ini"));
    QFile out(copy);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::NewOnly));
    ASSERT_EQ(out.write(file.readAll()), file.size());
    out.close();
    const QSettings reader(copy, QSettings::IniFormat);
    for (const auto &[key, value] : values)
        EXPECT_EQ(reader.value(key), value) << key.toStdString();
    EXPECT_EQ(reader.value(QStringLiteral("number")).toInt(), 42);
    EXPECT_TRUE(reader.value(QStringLiteral("flag")).toBool());
    EXPECT_FALSE(reader.contains(QStringLiteral("gone")));
    EXPECT_EQ(reader.allKeys().size(), qsizetype(values.size()) + 2);
}
