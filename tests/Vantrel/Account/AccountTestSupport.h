#pragma once
// The account's test bench: a fresh in-memory keyring, defaults pointing the account's
// addresses at an in-process development account service, and the store, attempts, listener
// and manager over them.

#include "Vantrel/Account/AccountEndpoints.h"
#include "Vantrel/Account/AuthCallbackServer.h"
#include "Vantrel/Account/AuthStore.h"
#include "Vantrel/Account/SignInAttempts.h"
#include "Vantrel/Account/VantrelAuthManager.h"
#include "Vantrel/Platform/UserDefaults.h"

#include "VantrelKit/Platform/InMemoryKeychainBackend.h"

#include "DevAccountService.h"
#include "TestSupport.h"

#include <QDateTime>

#include <memory>

namespace vantrel::test {

struct AccountBench
{
    std::shared_ptr<InMemoryKeychainBackend> keyring = std::make_shared<InMemoryKeychainBackend>();
    std::shared_ptr<UserDefaults> defaults = std::make_shared<UserDefaults>();
    devgateway::DevAccountService service;
    double now = double(QDateTime::currentSecsSinceEpoch());
    std::unique_ptr<AuthStore> store;
    SignInAttempts attempts;
    std::unique_ptr<VantrelAuthManager> manager;

    explicit AccountBench(bool withManager = true)
    {
        KeychainBackend::setShared(keyring);
        EXPECT_TRUE(service.listen());
        service.now = [this] { return now; };
        defaults->setString(AccountEndpoints::serviceUrlKey, service.baseUrl());
        defaults->setString(AccountEndpoints::siteUrlKey, service.baseUrl());
        defaults->setString(AccountEndpoints::secureTokenUrlKey, service.baseUrl());
        defaults->setString(AccountEndpoints::secureTokenApiKeyKey, service.apiKey);
        store = std::make_unique<AuthStore>(defaults, [this] { return now; });
        if (withManager)
            manager = std::make_unique<VantrelAuthManager>(
                VantrelAuthManager::Dependencies { store.get(), &attempts, defaults, {}, false });
    }

    ~AccountBench()
    {
        manager.reset();
        store.reset();
        KeychainBackend::setShared(std::make_shared<InMemoryKeychainBackend>());
    }

    std::optional<QString> keychain(const QString &account)
    {
        const auto data = runTask(keyring->loadData(AuthStore::keychainService, account));
        if (!data || !*data)
            return std::nullopt;
        return QString::fromUtf8(**data);
    }

    // The stored tokens as the next start reads them: the pair the defaults name, with the mark
    // of the write they name, else an older version's items.
    std::optional<QString> storedIdToken() { return storedToken(false); }
    std::optional<QString> storedRefreshToken() { return storedToken(true); }
    std::optional<QString> storedToken(bool refresh)
    {
        if (const auto slot = defaults->string(AuthStore::tokenPairDefaultsKey)) {
            const auto data = keychain(*slot);
            const auto pair = data ? AuthStore::decodeTokenPair(data->toUtf8()) : std::nullopt;
            if (!pair || pair->write != defaults->string(AuthStore::tokenPairWriteDefaultsKey))
                return std::nullopt;
            return refresh ? pair->refreshToken : std::optional<QString>(pair->idToken);
        }
        return keychain(refresh ? AuthStore::refreshTokenAccount : AuthStore::idTokenAccount);
    }
    // The keyring items that hold a token: this copy's slots (its defaults in memory), and an
    // older version's.
    QStringList tokenItems()
    {
        QStringList held;
        for (const QString &account : { AuthStore::tokenPairAccount(1, QString()),
                 AuthStore::tokenPairAccount(2, QString()), AuthStore::tokenPairAccount1, AuthStore::tokenPairAccount2,
                 AuthStore::idTokenAccount, AuthStore::refreshTokenAccount }) {
            if (keychain(account))
                held.append(account);
        }
        return held;
    }

    // A JWT-shaped token expiring at `exp` (seconds since 1970).
    static QString tokenExpiringAt(double exp)
    {
        const QByteArray payload = QByteArrayLiteral("{\"exp\":") + QByteArray::number(qint64(exp)) + "}";
        return QStringLiteral("eyJhbGciOiJub25lIn0.")
            + QString::fromLatin1(payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))
            + QStringLiteral(".sig");
    }
};

} // namespace vantrel::test
