#include "VantrelKit/Gateway/GatewayDebugLog.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

using namespace vantrel;

TEST(GatewayDebugLog, IsCappedWithOneBackup)
{
    test::IsolatedEnvironment env;
    GatewayDebugLog::setEnabled(true);
    const QString path = GatewayDebugLog::filePath();
    GatewayDebugLog::append(QStringLiteral("first\n"));
    ASSERT_TRUE(QFile::exists(path));
    // Filled to just below the cap: the next entry starts a new file.
    ASSERT_TRUE(QFile::resize(path, GatewayDebugLog::maxBytes - 4));
    GatewayDebugLog::append(QStringLiteral("second\n"));
    EXPECT_EQ(QFileInfo(path + QStringLiteral(".1")).size(), GatewayDebugLog::maxBytes - 4);
    QFile current(path);
    ASSERT_TRUE(current.open(QIODevice::ReadOnly));
    EXPECT_TRUE(current.readAll().endsWith(" second\n"));
    current.close();

    // The older backup gives way to the newer one.
    ASSERT_TRUE(QFile::resize(path, GatewayDebugLog::maxBytes));
    GatewayDebugLog::append(QStringLiteral("third\n"));
    EXPECT_EQ(QFileInfo(path + QStringLiteral(".1")).size(), GatewayDebugLog::maxBytes);
    EXPECT_LT(QFileInfo(path).size(), 100);
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".2")));
    GatewayDebugLog::setEnabled(false);
}
