// The XDG base folders and the process-log folder built on them, from the process's
// environment and from one handed in.

#include "VantrelKit/Logging/LogFolder.h"
#include "VantrelKit/Platform/PrivateAppend.h"
#include "VantrelKit/Platform/XdgFolders.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace vantrel;

TEST(XdgFolders, GivenEnvironmentFollowsTheSameRules)
{
    QProcessEnvironment environment;
    EXPECT_EQ(XdgFolders::configHome(environment, QStringLiteral("/h")), QStringLiteral("/h/.config"));
    EXPECT_EQ(XdgFolders::dataHome(environment, QStringLiteral("/h")), QStringLiteral("/h/.local/share"));
    EXPECT_EQ(XdgFolders::stateHome(environment, QStringLiteral("/h")), QStringLiteral("/h/.local/state"));
    EXPECT_EQ(XdgFolders::stateHome(environment, QString()), QString());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QStringLiteral("/x/conf/"));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), QStringLiteral("relative/state"));
    EXPECT_EQ(XdgFolders::configHome(environment, QStringLiteral("/h")), QStringLiteral("/x/conf"));
    // A relative value is invalid by the rules and is ignored.
    EXPECT_EQ(XdgFolders::stateHome(environment, QStringLiteral("/h")), QStringLiteral("/h/.local/state"));
}

TEST(XdgFolders, ProcessEnvironmentUnderIsolation)
{
    test::IsolatedEnvironment env;
    EXPECT_EQ(XdgFolders::configHome(), qEnvironmentVariable("XDG_CONFIG_HOME"));
    EXPECT_EQ(XdgFolders::configHome(),
        XdgFolders::configHome(QProcessEnvironment::systemEnvironment(), qEnvironmentVariable("HOME")));
}

TEST(LogFolder, OverrideElseStateFolder)
{
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("XDG_STATE_HOME"), QStringLiteral("/s"));
    EXPECT_EQ(LogFolder::path(environment, QStringLiteral("/h")), QStringLiteral("/s/Vantrel/logs"));
    environment.insert(QStringLiteral("VANTREL_LOG_DIR"), QStringLiteral("   "));
    EXPECT_EQ(LogFolder::path(environment, QStringLiteral("/h")), QStringLiteral("/s/Vantrel/logs"));
    environment.insert(QStringLiteral("VANTREL_LOG_DIR"), QStringLiteral(" /logs \n"));
    EXPECT_EQ(LogFolder::path(environment, QStringLiteral("/h")), QStringLiteral("/logs"));

    test::IsolatedEnvironment env;
    EXPECT_EQ(LogFolder::path(), qEnvironmentVariable("VANTREL_LOG_DIR"));
}

TEST(PrivateAppend, AppendsOwnerOnlyAndCanRefuseLinks)
{
    test::IsolatedEnvironment env;
    const QString path = env.path(QStringLiteral("a.log"));
    ASSERT_TRUE(PrivateAppend::append(path, "one\n", PrivateAppend::Links::refuse));
    ASSERT_TRUE(PrivateAppend::append(path, "two\n", PrivateAppend::Links::refuse));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("one\ntwo\n"));
    EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther),
        QFile::Permissions());

    const QString link = env.path(QStringLiteral("link.log"));
    ASSERT_TRUE(QFile::link(path, link));
    EXPECT_FALSE(PrivateAppend::append(link, "three\n", PrivateAppend::Links::refuse));
    EXPECT_TRUE(PrivateAppend::append(link, "three\n", PrivateAppend::Links::follow));
    file.seek(0);
    EXPECT_EQ(file.readAll(), QByteArray("one\ntwo\nthree\n"));
    EXPECT_FALSE(PrivateAppend::append(env.path(QStringLiteral("missing/x.log")), "x", PrivateAppend::Links::follow));
}
