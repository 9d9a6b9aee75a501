// The gateway helpers read the app's own settings store: what its panes write is what the
// tool context sees, with each value's kind kept.

#include "Vantrel/Gateway/DefaultsReader.h"
#include "Vantrel/Gateway/ToolContext.h"
#include "Vantrel/Platform/UserDefaults.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace vantrel;

TEST(UserDefaultsReader, SeesTheAppStoreWithKinds)
{
    auto store = std::make_shared<UserDefaults>();
    const UserDefaultsReader reader(store);
    EXPECT_FALSE(reader.value(QStringLiteral("gatewayPort")));
    store->set(QStringLiteral("gatewayPort"), UserDefaults::Value(qint64(19001)));
    store->setString(QStringLiteral("vantrel.gatewayProjectRootPath"), QStringLiteral("/src/gw"));
    store->setBool(QStringLiteral("flag"), true);
    EXPECT_EQ(reader.integer(QStringLiteral("gatewayPort")), 19001);
    EXPECT_EQ(reader.string(QStringLiteral("vantrel.gatewayProjectRootPath")), QStringLiteral("/src/gw"));
    EXPECT_EQ(reader.boolean(QStringLiteral("flag")), true);
    EXPECT_FALSE(reader.string(QStringLiteral("gatewayPort")));
    EXPECT_FALSE(UserDefaultsReader(nullptr).value(QStringLiteral("gatewayPort")));
}

TEST(UserDefaultsReader, ToolContextReadsTheStandardStore)
{
    test::IsolatedEnvironment env;
    const QString key = QStringLiteral("vantrel.test.toolContextSees");
    UserDefaults::standard()->setString(key, QStringLiteral("yes"));
    EXPECT_EQ(ToolContext::current().userDefaults().string(key), QStringLiteral("yes"));
    UserDefaults::standard()->remove(key);
    EXPECT_FALSE(ToolContext::current().userDefaults().string(key));
}
