// The session store over a real Secret Service: ctest runs this under a private session bus
// with gnome-keyring (VantrelTests.SecretServiceAccount); elsewhere it skips.

#include "Vantrel/Account/AuthStore.h"
#include "Vantrel/Platform/UserDefaults.h"

#include "VantrelKit/Platform/InMemoryKeychainBackend.h"
#include "VantrelKit/Platform/SecretServiceKeychainBackend.h"

#include "TestSupport.h"

#include <QScopeGuard>

using namespace vantrel;
using vantrel::test::runTask;
using vantrel::test::runVoidTask;

TEST(AuthStoreSecretService, TokensLiveInTheKeyring)
{
    if (qEnvironmentVariableIsEmpty("VANTREL_SECRET_SERVICE_TEST"))
        GTEST_SKIP() << "needs a private session bus with gnome-keyring (ctest VantrelTests.SecretServiceAccount)";
    auto keyring = std::make_shared<SecretServiceKeychainBackend>();
    KeychainBackend::setShared(keyring);
    const auto restoreBackend
        = qScopeGuard([] { KeychainBackend::setShared(std::make_shared<InMemoryKeychainBackend>()); });
    runTask(keyring->deleteItem(AuthStore::keychainService, AuthStore::idTokenAccount));
    if (!keyring->isKeyringAvailable())
        GTEST_SKIP() << "gnome-keyring-daemon could not start a Secret Service on this bus";

    auto defaults = std::make_shared<UserDefaults>();
    {
        AuthStore store(defaults);
        ASSERT_TRUE(runVoidTask(store.signIn(
            QStringLiteral("id-token"), QStringLiteral("a@b.c"), QStringLiteral("u"), QStringLiteral("refresh"))));
        if (!keyring->isKeyringAvailable())
            GTEST_SKIP() << "the Secret Service refused to store an item (no default collection it can unlock)";
        const auto stored = runTask(keyring->loadData(AuthStore::keychainService, AuthStore::idTokenAccount));
        ASSERT_TRUE(stored && *stored);
        EXPECT_EQ(**stored, QByteArray("id-token"));
    }
    AuthStore restored(defaults);
    ASSERT_TRUE(runVoidTask(restored.restore()));
    EXPECT_TRUE(restored.isSignedIn());
    EXPECT_EQ(runTask(restored.loadRefreshToken()), std::optional<std::optional<QString>>(QStringLiteral("refresh")));
    ASSERT_TRUE(runVoidTask(restored.signOut()));
    const auto gone = runTask(keyring->loadData(AuthStore::keychainService, AuthStore::idTokenAccount));
    ASSERT_TRUE(gone);
    EXPECT_FALSE(*gone);
}
