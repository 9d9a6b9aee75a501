#include "Vantrel/Account/AuthStore.h"

#include "Vantrel/Account/AccountEndpoints.h"
#include "Vantrel/Account/AccountHttp.h"
#include "Vantrel/Platform/UserDefaults.h"

#include "VantrelKit/Lifetime/SharedInstance.h"
#include "VantrelKit/Logging/Logger.h"
#include "VantrelKit/Security/GenericPasswordKeychainStore.h"
#include "VantrelProtocol/Json.h"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QPointer>

namespace vantrel {

namespace {

Logger authStoreLogger()
{
    return Logger::make(QStringLiteral("auth.store"));
}

double systemNow()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

constexpr std::chrono::milliseconds refreshLimit { 60000 };

} // namespace

AuthStore::AuthStore(std::shared_ptr<UserDefaults> defaults, std::function<double()> now, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults ? std::move(defaults) : std::make_shared<UserDefaults>())
    , m_now(now ? std::move(now) : std::function<double()>(systemNow))
    , m_network(std::make_unique<QNetworkAccessManager>())
{
    // The account's identity lives in the standard defaults here (the app's own suite), so the
    // older standard-defaults copy needs no migration. Signed in only once the keyring answers.
    m_email = m_defaults->string(emailDefaultsKey);
    m_uid = m_defaults->string(uidDefaultsKey);
}

AuthStore::~AuthStore() = default;

AuthStore &AuthStore::shared()
{
    return SharedInstance<AuthStore>::get();
}

void AuthStore::setEmail(const std::optional<QString> &value)
{
    if (m_email == value)
        return;
    m_email = value;
    Q_EMIT emailChanged();
}

void AuthStore::setUid(const std::optional<QString> &value)
{
    if (m_uid == value)
        return;
    m_uid = value;
    Q_EMIT uidChanged();
}

void AuthStore::setSignedIn(bool value)
{
    if (m_isSignedIn == value)
        return;
    m_isSignedIn = value;
    Q_EMIT isSignedInChanged();
}

QCoro::Task<void> AuthStore::restore()
{
    QPointer<AuthStore> self(this);
    const quint64 generation = m_generation;
    const std::optional<QString> email = m_defaults->string(emailDefaultsKey);
    const std::optional<QString> uid = m_defaults->string(uidDefaultsKey);
    const std::optional<QString> token = co_await loadToken();
    // A sign-in or sign-out made meanwhile knows better.
    if (!self || self->m_generation != generation)
        co_return;
    self->setEmail(email);
    self->setUid(uid);
    const bool signedIn = email.has_value() && uid.has_value() && token.has_value();
    self->setSignedIn(signedIn);
    if (signedIn)
        Q_EMIT self->authStoreDidChange();
}

QCoro::Task<void> AuthStore::signIn(QString token, QString email, QString uid, std::optional<QString> refreshToken)
{
    QPointer<AuthStore> self(this);
    const quint64 generation = ++m_generation;
    authStoreLogger().info(QStringLiteral("Storing auth for ") + email);
    // A new sign-in replaces whatever this run kept in memory.
    m_memoryIdToken.reset();
    if (refreshToken)
        m_memoryRefreshToken.reset();
    m_pendingIdentity = Identity { email, uid };
    co_await storeSession(token, refreshToken);
    if (!self || self->m_generation != generation)
        co_return;
    self->setEmail(email);
    self->setUid(uid);
    self->setSignedIn(true);
    std::optional<QString> handedRefresh = refreshToken;
    if (!handedRefresh) {
        handedRefresh = co_await self->loadRefreshToken();
        if (!self || self->m_generation != generation)
            co_return;
    }
    Q_EMIT self->signedIn(token, handedRefresh, email, uid);
    Q_EMIT self->authStoreDidChange();
}

QCoro::Task<void> AuthStore::signOut()
{
    QPointer<AuthStore> self(this);
    ++m_generation;
    authStoreLogger().info(QStringLiteral("Signing out"));
    m_memoryIdToken.reset();
    m_memoryRefreshToken.reset();
    m_pendingIdentity.reset();
    // The keyring deletes are queued first, so a sign-in started by an observer below saves
    // after them; the state changes at once.
    QList<GenericPasswordKeychainStore::Item> tokens;
    tokens.append({ keychainService, idTokenAccount, std::nullopt });
    tokens.append({ keychainService, refreshTokenAccount, std::nullopt });
    QCoro::Task<bool> deleteTokens = GenericPasswordKeychainStore::deleteItems(std::move(tokens));
    m_defaults->remove(emailDefaultsKey);
    m_defaults->remove(uidDefaultsKey);
    setEmail(std::nullopt);
    setUid(std::nullopt);
    setSignedIn(false);
    Q_EMIT signedOut();
    Q_EMIT authStoreDidChange();
    const bool gone = co_await std::move(deleteTokens);
    if (!gone) {
        authStoreLogger().error(
            QStringLiteral("Sign-out left tokens in the keychain: the keyring did not delete them"));
        if (self)
            Q_EMIT self->tokensLeftInKeyring();
    }
}

QCoro::Task<std::optional<StoredAuthSnapshot>> AuthStore::currentSnapshot()
{
    QPointer<AuthStore> self(this);
    const std::optional<QString> email = m_email;
    const std::optional<QString> uid = m_uid;
    if (!email || !uid)
        co_return std::nullopt;
    const std::optional<QString> token = co_await loadToken();
    if (!token || !self)
        co_return std::nullopt;
    const std::optional<QString> refresh = co_await self->loadRefreshToken();
    co_return StoredAuthSnapshot { *token, refresh, *email, *uid };
}

QCoro::Task<std::optional<QString>> AuthStore::freshToken()
{
    QPointer<AuthStore> self(this);
    const std::optional<QString> token = co_await loadToken();
    if (!self)
        co_return std::nullopt;
    if (token && !isTokenExpired(*token, self->m_now()))
        co_return token;
    const std::optional<QString> refresh = co_await self->loadRefreshToken();
    if (!self)
        co_return std::nullopt;
    if (refresh) {
        authStoreLogger().info(QStringLiteral("ID token expired, refreshing\u2026"));
        const std::optional<QString> renewed = co_await self->refreshIdToken(*refresh);
        co_return renewed;
    }
    authStoreLogger().warning(QStringLiteral("No refresh token available for token refresh"));
    const std::optional<QString> stale = co_await self->loadToken();
    co_return stale;
}

QCoro::Task<std::optional<QString>> AuthStore::loadToken()
{
    if (m_memoryIdToken) {
        // A copy: co_return moves from the object it names, and the session must keep its token.
        std::optional<QString> token = m_memoryIdToken;
        co_return token;
    }
    const std::optional<QString> stored
        = co_await GenericPasswordKeychainStore::loadString(keychainService, idTokenAccount);
    co_return stored;
}

QCoro::Task<std::optional<QString>> AuthStore::loadRefreshToken()
{
    if (m_memoryRefreshToken) {
        std::optional<QString> token = m_memoryRefreshToken; // a copy, as above
        co_return token;
    }
    const std::optional<QString> stored
        = co_await GenericPasswordKeychainStore::loadString(keychainService, refreshTokenAccount);
    co_return stored;
}

QCoro::Task<void> AuthStore::storeToken(QString token)
{
    co_await storeSession(std::move(token), std::nullopt);
}

QCoro::Task<bool> AuthStore::storeSession(QString token, std::optional<QString> refreshToken)
{
    QPointer<AuthStore> self(this);
    const quint64 generation = m_generation;
    const std::optional<QString> refresh = refreshToken ? refreshToken : m_memoryRefreshToken;
    QList<GenericPasswordKeychainStore::Item> items;
    items.append({ keychainService, idTokenAccount, token.toUtf8() });
    if (refresh)
        items.append({ keychainService, refreshTokenAccount, refresh->toUtf8() });
    const bool saved = co_await GenericPasswordKeychainStore::saveItems(
        items, KeychainBackend::Accessibility::afterFirstUnlockThisDeviceOnly);
    // A sign-in or sign-out made meanwhile knows better.
    if (!self || self->m_generation != generation)
        co_return saved;
    if (saved) {
        self->m_memoryIdToken.reset();
        self->m_memoryRefreshToken.reset();
        if (const auto identity = std::exchange(self->m_pendingIdentity, std::nullopt)) {
            self->m_defaults->setString(emailDefaultsKey, identity->email);
            self->m_defaults->setString(uidDefaultsKey, identity->uid);
        }
    } else {
        authStoreLogger().error(QStringLiteral("Keychain store failed: the keyring did not take the tokens; kept for "
                                               "this session, the stored session stays"));
        self->m_memoryIdToken = token;
        if (refresh)
            self->m_memoryRefreshToken = refresh;
    }
    co_return saved;
}

QCoro::Task<std::optional<QString>> AuthStore::refreshIdToken(QString refreshToken)
{
    QPointer<AuthStore> self(this);
    const quint64 generation = m_generation;
    const AccountEndpoints endpoints = AccountEndpoints::current(*m_defaults);
    const AccountHttp::TokenRefresh result
        = co_await AccountHttp::refreshIdToken(*m_network, endpoints, refreshToken, refreshLimit);
    if (!result.sent)
        co_return std::nullopt;
    if (result.transportFailed) {
        authStoreLogger().error(QStringLiteral("Token refresh request failed: ") + result.errorText);
        co_return std::nullopt;
    }
    if (!result.idToken) {
        authStoreLogger().error(QStringLiteral("Token refresh failed"));
        co_return std::nullopt;
    }
    if (!self || self->m_generation != generation) {
        authStoreLogger().info(QStringLiteral("Token refresh dropped: the session changed meanwhile"));
        co_return std::nullopt;
    }
    co_await self->storeSession(*result.idToken, result.refreshToken);
    authStoreLogger().info(QStringLiteral("Token refreshed successfully"));
    co_return result.idToken;
}

bool AuthStore::isTokenExpired(const QString &token, double nowSeconds)
{
    const QStringList pieces = token.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (pieces.size() < 2)
        return true;
    QString payload = pieces.at(1);
    payload.replace(QLatin1Char('-'), QLatin1Char('+')).replace(QLatin1Char('_'), QLatin1Char('/'));
    const int remainder = int(payload.size() % 4);
    if (remainder != 0)
        payload.append(QString(4 - remainder, QLatin1Char('=')));
    const auto decoded = QByteArray::fromBase64Encoding(payload.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return true;
    const std::optional<protocol::AnyCodable> claims = protocol::Json::parse(*decoded);
    const protocol::AnyCodable *exp = claims ? claims->find(QLatin1StringView("exp")) : nullptr;
    const std::optional<double> expiry = exp ? exp->doubleValue() : std::nullopt;
    if (!expiry)
        return true;
    return nowSeconds >= *expiry - 60.0;
}

} // namespace vantrel
