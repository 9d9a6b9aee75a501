// The session store over a real Secret Service: ctest runs this under a private session bus
// with gnome-keyring and an unlocked login keyring (VantrelTests.SecretServiceAccount, through
// tests/secret-service-session.sh), where the keyring must answer; elsewhere it skips.

#include "Vantrel/Account/AuthStore.h"
#include "Vantrel/Platform/KeyringHelperKeychainBackend.h"
#include "Vantrel/Platform/UserDefaults.h"

#include "VantrelKit/Platform/InMemoryKeychainBackend.h"
#include "VantrelKit/Platform/SecretServiceKeychainBackend.h"

#include "TestSupport.h"

#include <QFile>
#include <QScopeGuard>

using namespace vantrel;
using vantrel::test::runTask;
using vantrel::test::runVoidTask;

namespace AuthStoreSecretServiceTests {

// gnome-keyring's file of the login keyring (the session script made it).
QString loginKeyringPath()
{
    return qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/keyrings/login.keyring");
}

QByteArray loginKeyring()
{
    QFile file(loginKeyringPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The ID token of the pair the defaults name, as `keyring` reads it; none without one.
std::optional<QString> storedIdToken(KeychainBackend &keyring, const UserDefaults &defaults)
{
    const auto slot = defaults.string(AuthStore::tokenPairDefaultsKey);
    if (!slot)
        return std::nullopt;
    const auto data = runTask(keyring.loadData(AuthStore::keychainService, *slot));
    const auto pair = data && *data ? AuthStore::decodeTokenPair(**data) : std::nullopt;
    return pair ? std::optional<QString>(pair->idToken) : std::nullopt;
}

} // namespace AuthStoreSecretServiceTests

TEST(AuthStoreSecretService, TokensLiveInTheKeyring)
{
    if (qEnvironmentVariableIsEmpty("VANTREL_SECRET_SERVICE_TEST"))
        GTEST_SKIP() << "needs a private session bus with gnome-keyring (ctest VantrelTests.SecretServiceAccount)";
    auto keyring = std::make_shared<SecretServiceKeychainBackend>();
    KeychainBackend::setShared(keyring);
    const auto restoreBackend
        = qScopeGuard([] { KeychainBackend::setShared(std::make_shared<InMemoryKeychainBackend>()); });
    using namespace AuthStoreSecretServiceTests;
    const QByteArray emptyKeyring = loginKeyring();
    ASSERT_FALSE(emptyKeyring.isEmpty()) << "no login keyring in " << loginKeyringPath().toStdString();
    // Nothing there yet: the keyring answers, with no item.
    const auto before = runTask(keyring->loadData(AuthStore::keychainService, AuthStore::idTokenAccount));
    ASSERT_TRUE(keyring->isKeyringAvailable()) << "no Secret Service answers on this bus";
    ASSERT_TRUE(before);
    EXPECT_FALSE(*before);

    auto defaults = std::make_shared<UserDefaults>();
    {
        AuthStore store(defaults);
        ASSERT_TRUE(runVoidTask(store.signIn(
            QStringLiteral("id-token"), QStringLiteral("a@b.c"), QStringLiteral("u"), QStringLiteral("refresh"))));
        ASSERT_TRUE(keyring->isKeyringAvailable())
            << "the Secret Service refused to store an item (no unlocked default collection)";
        EXPECT_EQ(storedIdToken(*keyring, *defaults), QStringLiteral("id-token"));
    }
    // In the daemon, not in this backend's memory: a backend of its own reads it, and the login
    // keyring's file on disk changed.
    SecretServiceKeychainBackend other;
    EXPECT_EQ(storedIdToken(other, *defaults), QStringLiteral("id-token"));
    EXPECT_TRUE(other.isKeyringAvailable());
    EXPECT_NE(loginKeyring(), emptyKeyring);
    AuthStore restored(defaults);
    ASSERT_TRUE(runVoidTask(restored.restore()));
    EXPECT_TRUE(restored.isSignedIn());
    EXPECT_EQ(runTask(restored.loadRefreshToken()), std::optional<std::optional<QString>>(QStringLiteral("refresh")));
    const QString slot = defaults->string(AuthStore::tokenPairDefaultsKey).value_or(QString());
    ASSERT_TRUE(runVoidTask(restored.signOut()));
    const auto gone = runTask(keyring->loadData(AuthStore::keychainService, slot));
    ASSERT_TRUE(gone);
    EXPECT_FALSE(*gone);
}

// The app reaches the keyring through its helper: what it stores there is the item qtkeychain
// reads in this process, and the other way round.
TEST(AuthStoreSecretService, TheAppsKeyringHelperKeepsTheSameItems)
{
    if (qEnvironmentVariableIsEmpty("VANTREL_SECRET_SERVICE_TEST"))
        GTEST_SKIP() << "needs a private session bus with gnome-keyring (ctest VantrelTests.SecretServiceAccount)";
    auto helper = std::make_shared<KeyringHelperKeychainBackend>(QStringLiteral(VANTREL_KEYRING_HELPER_PATH));
    KeychainBackend::setShared(helper);
    const auto restoreBackend
        = qScopeGuard([] { KeychainBackend::setShared(std::make_shared<InMemoryKeychainBackend>()); });
    SecretServiceKeychainBackend direct;
    const QString service = QStringLiteral("ai.vantrel.helper-test");
    const QString account = QStringLiteral("a");
    constexpr auto strictest = KeychainBackend::Accessibility::afterFirstUnlockThisDeviceOnly;

    ASSERT_EQ(runTask(helper->addData("through the helper", service, account, strictest)), true);
    ASSERT_TRUE(helper->isKeyringAvailable()) << "the helper found no keyring on this bus";
    EXPECT_EQ(runTask(direct.loadData(service, account)), std::optional<QByteArray>("through the helper"));
    EXPECT_EQ(runTask(helper->addData("again", service, account, strictest)), false);
    EXPECT_EQ(runTask(direct.deleteItem(service, account)), KeychainBackend::DeleteResult::deleted);
    ASSERT_EQ(runTask(direct.addData("in this process", service, account, strictest)), true);
    EXPECT_EQ(runTask(helper->loadData(service, account)), std::optional<QByteArray>("in this process"));
    EXPECT_EQ(runTask(helper->deleteItem(service, account)), KeychainBackend::DeleteResult::deleted);
    const auto deleted = runTask(direct.loadData(service, account));
    ASSERT_TRUE(deleted);
    EXPECT_FALSE(*deleted);

    // The account's tokens, as the app stores and restores them.
    auto defaults = std::make_shared<UserDefaults>();
    {
        AuthStore store(defaults);
        ASSERT_TRUE(runVoidTask(store.signIn(
            QStringLiteral("id-token"), QStringLiteral("a@b.c"), QStringLiteral("u"), QStringLiteral("refresh"))));
    }
    EXPECT_EQ(AuthStoreSecretServiceTests::storedIdToken(direct, *defaults), QStringLiteral("id-token"));
    const QString slot = defaults->string(AuthStore::tokenPairDefaultsKey).value_or(QString());
    AuthStore restored(defaults);
    ASSERT_TRUE(runVoidTask(restored.restore()));
    EXPECT_TRUE(restored.isSignedIn());
    ASSERT_TRUE(runVoidTask(restored.signOut()));
    const auto gone = runTask(direct.loadData(AuthStore::keychainService, slot));
    ASSERT_TRUE(gone);
    EXPECT_FALSE(*gone);
    EXPECT_TRUE(helper->isKeyringAvailable());
}
