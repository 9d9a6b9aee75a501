#include "VantrelKit/Storage/VantrelNodeStorage.h"

#include "TestSupport.h"

#include <QDir>

#include "../QStringPrinter.h"

#include <gtest/gtest.h>

using namespace vantrel;

TEST(VantrelNodeStorage, FoldersFollowXdgLocations)
{
    test::IsolatedEnvironment env;
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    const QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    EXPECT_EQ(VantrelNodeStorage::appSupportDir(), data + QStringLiteral("/Vantrel/"));
    EXPECT_EQ(VantrelNodeStorage::cachesDir(), cache + QStringLiteral("/Vantrel/"));
    EXPECT_EQ(VantrelNodeStorage::canvasRoot(QStringLiteral(" s1 ")), data + QStringLiteral("/Vantrel/canvas/s1/"));
    const QString snapshots = VantrelNodeStorage::canvasSnapshotsRoot(QStringLiteral("s1"));
    EXPECT_EQ(snapshots, cache + QStringLiteral("/Vantrel/canvas-snapshots/s1/"));
    EXPECT_FALSE(snapshots.startsWith(data));
    EXPECT_FALSE(QDir(data + QStringLiteral("/Vantrel")).exists()); // nothing is created
}

TEST(VantrelNodeStorage, BlankKeysMapToMain)
{
    test::IsolatedEnvironment env;
    const QString main = VantrelNodeStorage::canvasRoot(QStringLiteral("main"));
    EXPECT_TRUE(main.endsWith(QStringLiteral("/canvas/main/")));
    EXPECT_EQ(VantrelNodeStorage::canvasRoot(QString()), main);
    EXPECT_EQ(VantrelNodeStorage::canvasRoot(QStringLiteral(" \n\t ")), main);
}

TEST(VantrelNodeStorage, KeysNeverLeaveTheirFolder)
{
    const std::pair<QString, QString> cases[] = {
        { QStringLiteral("agent:main:chat"), QStringLiteral("agent:main:chat") },
        { QStringLiteral("../../etc"), QStringLiteral("..%2F..%2Fetc") },
        { QStringLiteral("a/b"), QStringLiteral("a%2Fb") },
        { QStringLiteral("a\\b"), QStringLiteral("a%5Cb") },
        { QStringLiteral("."), QStringLiteral("%2E") },
        { QStringLiteral(".."), QStringLiteral("%2E%2E") },
        { QStringLiteral(" .. "), QStringLiteral("%2E%2E") },
        { QStringLiteral("..."), QStringLiteral("...") },
        { QStringLiteral("%2F"), QStringLiteral("%252F") },
        { QString(QChar(0)) + QStringLiteral("x"), QStringLiteral("%00x") },
    };
    test::IsolatedEnvironment env;
    const QString canvas = VantrelNodeStorage::appSupportDir() + QStringLiteral("canvas/");
    for (const auto &[key, component] : cases) {
        EXPECT_EQ(VantrelNodeStorage::sessionComponent(key), component) << key.toStdString();
        const QString root = VantrelNodeStorage::canvasRoot(key);
        EXPECT_EQ(QDir::cleanPath(root + QStringLiteral("..")), QDir::cleanPath(canvas)) << key.toStdString();
    }
}

TEST(VantrelNodeStorage, MissingFoldersThrowCodedErrors)
{
    test::IsolatedEnvironment env;
    qputenv("XDG_DATA_HOME", "");
    qputenv("XDG_CACHE_HOME", "relative/is/ignored");
    qputenv("HOME", "");
    struct Case
    {
        std::function<QString()> call;
        int code;
        const char *message;
    };
    const Case cases[] = {
        { [] { return VantrelNodeStorage::appSupportDir(); }, 1, "Application Support directory unavailable" },
        { [] { return VantrelNodeStorage::canvasRoot(QStringLiteral("s")); }, 1,
            "Application Support directory unavailable" },
        { [] { return VantrelNodeStorage::cachesDir(); }, 2, "Caches directory unavailable" },
        { [] { return VantrelNodeStorage::canvasSnapshotsRoot(QStringLiteral("s")); }, 2,
            "Caches directory unavailable" },
    };
    for (const auto &c : cases) {
        try {
            c.call();
            ADD_FAILURE() << "no error for code " << c.code;
        } catch (const VantrelNodeStorageError &e) {
            EXPECT_EQ(e.code(), c.code);
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
        }
    }
    EXPECT_EQ(VantrelNodeStorageError::domain(), QStringLiteral("VantrelNodeStorage"));
}
