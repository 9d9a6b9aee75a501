// The qtkeychain backend against a session bus that is not there: every job fails, and the
// backend keeps secrets for the session only, telling the app once.
#include "VantrelKit/Platform/SecretServiceKeychainBackend.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace vantrel;

TEST(SecretServiceKeychainBackend, WithoutAKeyringSecretsLiveForTheSession)
{
    test::IsolatedEnvironment env;
    const QByteArray savedBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + env.path(QStringLiteral("run/no-bus")).toUtf8());

    SecretServiceKeychainBackend backend(3000);
    int unavailable = 0;
    QObject::connect(&backend, &SecretServiceKeychainBackend::keyringUnavailable, &backend, [&] { ++unavailable; });
    const QString service = QStringLiteral("ai.vantrel.test");
    const QString account = QStringLiteral("a");

    EXPECT_EQ(test::runTask(backend.addData(
                  "s1", service, account, KeychainBackend::Accessibility::afterFirstUnlockThisDeviceOnly)),
        true);
    EXPECT_FALSE(backend.isKeyringAvailable());
    EXPECT_EQ(test::runTask(backend.loadData(service, account)), std::optional<QByteArray>("s1"));
    EXPECT_EQ(test::runTask(backend.deleteItem(service, account)), KeychainBackend::DeleteResult::deleted);
    const auto gone = test::runTask(backend.loadData(service, account));
    ASSERT_TRUE(gone);
    EXPECT_FALSE(*gone);
    EXPECT_EQ(unavailable, 1);

    if (savedBus.isNull())
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    else
        qputenv("DBUS_SESSION_BUS_ADDRESS", savedBus);
}
