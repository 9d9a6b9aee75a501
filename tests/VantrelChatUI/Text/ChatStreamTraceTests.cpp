#include "TestSupport.h"
#include "VantrelChatUI/ChatStreamTrace.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace vantrel::chat;

TEST(ChatStreamTrace, WrittenOnlyWhenSwitchedOnPrivateAndRotated)
{
    vantrel::test::IsolatedEnvironment env;
    auto &trace = ChatStreamTrace::shared();
    const QString path = env.path(QStringLiteral("trace.log"));
    trace.setFilePath(path);
    trace.setLimits(200, 2);
    trace.setEnabled(false);
    trace.write(QStringLiteral("hidden"));
    EXPECT_FALSE(QFile::exists(path));

    trace.setEnabled(true);
    trace.write(QStringLiteral("first"));
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_EQ(
        QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
        QFile::Permissions());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("[STREAM-DEBUG] first\n"));
    file.close();

    for (int i = 0; i < 40; ++i)
        trace.write(QStringLiteral("line %1").arg(i));
    EXPECT_LE(QFileInfo(path).size(), 200);
    EXPECT_TRUE(QFile::exists(path + QStringLiteral(".1")));
    EXPECT_TRUE(QFile::exists(path + QStringLiteral(".2")));
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".3")));

    trace.setEnabled(false);
    trace.setFilePath(QString());
    trace.setLimits(ChatStreamTrace::defaultMaxBytes, ChatStreamTrace::defaultKeptFiles);
}
