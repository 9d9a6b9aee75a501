#include "Vantrel/Platform/UserDefaults.h"
#include "Vantrel/Support/FileNotices.h"

#include "TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace vantrel;
using protocol::AnyCodable;

TEST(UserDefaults, KeepsKindsAcrossARestartAndTellsAbsentFromWrongKind)
{
    test::IsolatedEnvironment env;
    const QString path = UserDefaults::suiteFilePath(QStringLiteral("com.zelcor.vantrel"));
    EXPECT_TRUE(path.startsWith(env.root()));
    {
        UserDefaults d(path);
        d.setBool(QStringLiteral("flag"), false);
        d.set(QStringLiteral("count"), AnyCodable(qint64(42)));
        d.set(QStringLiteral("ratio"), AnyCodable(0.5));
        d.setString(QStringLiteral("name"), QStringLiteral("true"));
        d.setStringArray(QStringLiteral("words"), { QStringLiteral("a"), QStringLiteral("b") });
        d.set(QStringLiteral("mixed"), AnyCodable(AnyCodable::Array { AnyCodable("a"), AnyCodable(1) }));
        d.set(QStringLiteral("dict"), AnyCodable(AnyCodable::Object { { QStringLiteral("k"), AnyCodable(true) } }));
    }
    UserDefaults d(path);
    EXPECT_EQ(d.storedBool(QStringLiteral("flag")), std::optional<bool>(false));
    EXPECT_EQ(d.integer(QStringLiteral("count")), std::optional<qint64>(42));
    EXPECT_EQ(d.number(QStringLiteral("ratio")), std::optional<double>(0.5));
    EXPECT_EQ(d.string(QStringLiteral("name")), std::optional<QString>(QStringLiteral("true")));
    EXPECT_EQ(d.stringArray(QStringLiteral("words")),
        std::optional<QStringList>({ QStringLiteral("a"), QStringLiteral("b") }));
    EXPECT_TRUE(d.dictionary(QStringLiteral("dict")).has_value());

    // A string is not a Boolean; a list with a number is not a list of strings.
    EXPECT_FALSE(d.storedBool(QStringLiteral("name")).has_value());
    EXPECT_FALSE(d.boolValue(QStringLiteral("name")));
    EXPECT_TRUE(d.contains(QStringLiteral("name")));
    EXPECT_FALSE(d.stringArray(QStringLiteral("mixed")).has_value());
    EXPECT_FALSE(d.contains(QStringLiteral("missing")));
    EXPECT_FALSE(d.boolValue(QStringLiteral("missing")));
    EXPECT_TRUE(d.boolValue(QStringLiteral("count"))); // the platform reader: numbers as "not zero"

    EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFileDevice::Permissions());
}

TEST(UserDefaults, ReportsChangesAndRemovals)
{
    UserDefaults d;
    QSignalSpy spy(&d, &UserDefaults::changed);
    d.setBool(QStringLiteral("a"), true);
    d.remove(QStringLiteral("a"));
    d.remove(QStringLiteral("a")); // nothing to remove: no signal
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(1).at(0).toString(), QStringLiteral("a"));
    EXPECT_FALSE(d.contains(QStringLiteral("a")));
}

TEST(UserDefaults, AnUnreadableFileIsKeptAsideBeforeTheFirstWrite)
{
    test::IsolatedEnvironment env;
    const QString path = env.path(QStringLiteral("defaults.json"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{ not json");
    f.close();

    QList<FileNotices::Notice> told;
    // Only this test's files: notices of earlier ones wait for the first teller.
    FileNotices::setTeller([&told, &path](const FileNotices::Notice &notice) {
        if (notice.body.contains(path))
            told.append(notice);
    });
    const auto restore = qScopeGuard([] { FileNotices::setTeller({}); });
    UserDefaults d(path);
    EXPECT_FALSE(d.contains(QStringLiteral("x")));
    d.setBool(QStringLiteral("x"), true);
    d.setBool(QStringLiteral("y"), true);
    // The user hears of the copy once, with where it is.
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told.first().body.contains(path + QStringLiteral(".unreadable"))) << told.first().body.toStdString();

    QFile aside(path + QStringLiteral(".unreadable"));
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), QByteArray("{ not json"));
    EXPECT_EQ(UserDefaults(path).storedBool(QStringLiteral("x")), std::optional<bool>(true));
}

TEST(UserDefaults, SuitesAreSharedPerNameAndRefuseOddNames)
{
    EXPECT_EQ(UserDefaults::suite(QStringLiteral("ai.vantrel.shared")),
        UserDefaults::suite(QStringLiteral("ai.vantrel.shared")));
    EXPECT_EQ(UserDefaults::suite(QStringLiteral("../escape")), nullptr);
    EXPECT_EQ(UserDefaults::suite(QStringLiteral("a/b")), nullptr);
    EXPECT_EQ(UserDefaults::suite(QString()), nullptr);
    // Under tests the standard store is in memory.
    EXPECT_TRUE(UserDefaults::standard()->filePath().isEmpty());
}
