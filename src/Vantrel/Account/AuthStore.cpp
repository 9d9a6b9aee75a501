#include "Vantrel/Account/AuthStore.h"

#include "Vantrel/Account/AccountEndpoints.h"
#include "Vantrel/Account/AccountHttp.h"
#include "Vantrel/Platform/UserDefaults.h"

#include "VantrelKit/Async/AsyncPromise.h"
#include "VantrelKit/Async/Detached.h"
#include "VantrelKit/Lifetime/SharedInstance.h"
#include "VantrelKit/Logging/Logger.h"
#include "VantrelKit/Security/GenericPasswordKeychainStore.h"
#include "VantrelProtocol/Json.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QRandomGenerator>
#include <QStringDecoder>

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

// One turn among the store's keyring writes: waits for the write asked for before it, and lets
// the next one go when it is destroyed.
class WriteTurn
{
public:
    explicit WriteTurn(std::shared_ptr<AsyncPromise<bool>> &last)
        : m_mine(AsyncPromise<bool>::create())
        , m_previous(std::exchange(last, m_mine))
    {
    }
    ~WriteTurn() { m_mine->resolve(true); }
    WriteTurn(const WriteTurn &) = delete;
    WriteTurn &operator=(const WriteTurn &) = delete;

    QCoro::Task<void> wait()
    {
        if (const auto previous = std::exchange(m_previous, nullptr))
            co_await previous->wait();
    }

private:
    std::shared_ptr<AsyncPromise<bool>> m_mine;
    std::shared_ptr<AsyncPromise<bool>> m_previous;
};

// The claims of a JSON Web Token's payload; none when it cannot be read.
std::optional<protocol::AnyCodable> tokenClaims(const QString &token)
{
    const QStringList pieces = token.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (pieces.size() < 2)
        return std::nullopt;
    QString payload = pieces.at(1);
    payload.replace(QLatin1Char('-'), QLatin1Char('+')).replace(QLatin1Char('_'), QLatin1Char('/'));
    const int remainder = int(payload.size() % 4);
    if (remainder != 0)
        payload.append(QString(4 - remainder, QLatin1Char('=')));
    const auto decoded = QByteArray::fromBase64Encoding(payload.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return protocol::Json::parse(*decoded);
}

std::optional<QString> decodeUtf8(const QByteArray &data)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(data);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

UserDefaults::Value stringArray(const QStringList &strings)
{
    UserDefaults::Value::Array array;
    for (const QString &string : strings)
        array.emplace_back(string);
    return UserDefaults::Value(std::move(array));
}

using DefaultsChanges = std::map<QString, std::optional<UserDefaults::Value>>;

// Sets and removes the keys in one write of the defaults file. When the file does not take it,
// the defaults get back what they held, which is what the file holds (a write of that which
// succeeds after all leaves the file as it was). True when the file has the changes.
bool updateIfSaved(UserDefaults &defaults, const DefaultsChanges &changes)
{
    DefaultsChanges before;
    for (const auto &change : changes)
        before.emplace(change.first, defaults.object(change.first));
    if (defaults.update(changes))
        return true;
    defaults.update(before);
    return false;
}

// The mark of one pair write: the item and the defaults carry the same.
QString newWriteMark()
{
    const quint64 nonce = QRandomGenerator::system()->generate64();
    return QString::number(nonce, 16).rightJustified(16, QLatin1Char('0'));
}

// The token items left to delete, with `more` added.
QStringList retiredAlong(const UserDefaults &defaults, const QStringList &more)
{
    QStringList retired = defaults.stringArray(AuthStore::retiredTokensDefaultsKey).value_or(QStringList());
    retired.append(more);
    retired.removeDuplicates();
    return retired;
}

} // namespace

AuthStore::AuthStore(std::shared_ptr<UserDefaults> defaults, std::function<double()> now, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults ? std::move(defaults) : std::make_shared<UserDefaults>())
    , m_slots { tokenPairAccount(1, m_defaults->filePath()), tokenPairAccount(2, m_defaults->filePath()) }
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

QString AuthStore::tokenPairAccount(int slot, const QString &defaultsPath)
{
    const QString path
        = defaultsPath.isEmpty() ? QString() : QDir::cleanPath(QDir::current().absoluteFilePath(defaultsPath));
    const QByteArray digest = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex().left(12);
    return QStringLiteral("firebase-token-pair-%1-").arg(slot) + QString::fromLatin1(digest);
}

std::optional<AuthStore::Slot> AuthStore::currentSlot() const
{
    const std::optional<QString> named = m_defaults->string(tokenPairDefaultsKey);
    if (!named)
        return std::nullopt;
    if (*named == m_slots[0] || *named == m_slots[1])
        return Slot { *named, true };
    // The version before's shared slots, or a slot of this file at another path.
    if (named->startsWith(QLatin1StringView("firebase-token-pair-")))
        return Slot { *named, false };
    return std::nullopt;
}

QStringList AuthStore::tokenAccounts() const
{
    QStringList accounts { m_slots[0], m_slots[1], idTokenAccount, refreshTokenAccount };
    if (const std::optional<Slot> slot = currentSlot(); slot && !slot->own)
        accounts.append(slot->account);
    return accounts;
}

void AuthStore::tellKeyringRefused()
{
    if (m_keyringRefused)
        return;
    m_keyringRefused = true;
    Q_EMIT keyringRefused();
}

QByteArray AuthStore::encodeTokenPair(
    const QString &idToken, const std::optional<QString> &refreshToken, const std::optional<QString> &write)
{
    protocol::AnyCodable::Object pair { { QStringLiteral("idToken"), protocol::AnyCodable(idToken) } };
    if (refreshToken)
        pair.emplace(QStringLiteral("refreshToken"), protocol::AnyCodable(*refreshToken));
    if (write)
        pair.emplace(QStringLiteral("write"), protocol::AnyCodable(*write));
    return protocol::Json::serialize(protocol::AnyCodable(std::move(pair))).value_or(QByteArray());
}

std::optional<AuthStore::TokenPairItem> AuthStore::decodeTokenPair(const QByteArray &data)
{
    const std::optional<protocol::AnyCodable> value = protocol::Json::parse(data);
    const protocol::AnyCodable *id = value ? value->find(QLatin1StringView("idToken")) : nullptr;
    const std::optional<QString> idToken = id ? id->stringValue() : std::nullopt;
    if (!idToken)
        return std::nullopt;
    TokenPairItem item { *idToken, std::nullopt, std::nullopt };
    for (const auto &[key, field] : { std::pair { QLatin1StringView("refreshToken"), &item.refreshToken },
             std::pair { QLatin1StringView("write"), &item.write } }) {
        if (const protocol::AnyCodable *present = value->find(key)) {
            *field = present->stringValue();
            if (!*field)
                return std::nullopt;
        }
    }
    return item;
}

bool AuthStore::namesAnotherUser(const QString &idToken, const QString &uid)
{
    const std::optional<protocol::AnyCodable> claims = tokenClaims(idToken);
    if (!claims)
        return false;
    for (const QLatin1StringView key : { QLatin1StringView("sub"), QLatin1StringView("user_id") }) {
        const protocol::AnyCodable *claim = claims->find(key);
        const std::optional<QString> named = claim ? claim->stringValue() : std::nullopt;
        if (named && *named != uid)
            return true;
    }
    return false;
}

QCoro::Task<AuthStore::StoredPair> AuthStore::loadStoredPair()
{
    using Status = KeychainBackend::LoadResult::Status;
    StoredPair stored;
    if (const std::optional<Slot> slot = currentSlot()) {
        // The mark of the write that made it current, read before the keyring is asked.
        const std::optional<QString> write = m_defaults->string(tokenPairWriteDefaultsKey);
        const KeychainBackend::LoadResult loaded
            = co_await GenericPasswordKeychainStore::loadItem(keychainService, slot->account);
        const auto pair = loaded.status == Status::found ? decodeTokenPair(loaded.data) : std::nullopt;
        if (loaded.status == Status::failed)
            stored.status = StoredPair::Status::unanswered;
        else if (pair && pair->write == write)
            stored
                = StoredPair { StoredPair::Status::whole, TokenPair { pair->idToken, pair->refreshToken }, !slot->own };
        else // the pair made current is gone, unreadable, or another write's
            stored.status = StoredPair::Status::broken;
        co_return stored;
    }
    // An older version's items. Both loads take their turns before either waits, so that no
    // write of either item comes between them.
    stored.olderItems = true;
    QCoro::Task<KeychainBackend::LoadResult> idLoad
        = GenericPasswordKeychainStore::loadItem(keychainService, idTokenAccount);
    QCoro::Task<KeychainBackend::LoadResult> refreshLoad
        = GenericPasswordKeychainStore::loadItem(keychainService, refreshTokenAccount);
    const KeychainBackend::LoadResult id = co_await std::move(idLoad);
    const KeychainBackend::LoadResult refresh = co_await std::move(refreshLoad);
    if (id.status == Status::failed || refresh.status == Status::failed) {
        stored.status = StoredPair::Status::unanswered;
        co_return stored;
    }
    const std::optional<QString> idToken = id.status == Status::found ? decodeUtf8(id.data) : std::nullopt;
    const std::optional<QString> refreshToken
        = refresh.status == Status::found ? decodeUtf8(refresh.data) : std::nullopt;
    if (idToken) {
        stored.status = StoredPair::Status::whole;
        stored.pair = TokenPair { *idToken, refreshToken };
    } else if (id.status == Status::found || refresh.status == Status::found) {
        stored.status = StoredPair::Status::broken;
    }
    co_return stored;
}

QCoro::Task<void> AuthStore::restore()
{
    QPointer<AuthStore> self(this);
    const quint64 generation = m_generation;
    const std::optional<QString> email = m_defaults->string(emailDefaultsKey);
    const std::optional<QString> uid = m_defaults->string(uidDefaultsKey);
    // What a stopped write or sign-out left behind goes first.
    if (m_defaults->contains(retiredTokensDefaultsKey))
        runDetached(deleteRetiredTokens(), QStringLiteral("Account: delete token items left behind"));
    if (!email || !uid) {
        // Signed out: nothing in the keyring is read.
        setEmail(email);
        setUid(uid);
        setSignedIn(false);
        co_return;
    }
    const StoredPair stored = co_await loadStoredPair();
    // A sign-in or sign-out made meanwhile knows better.
    if (!self || self->m_generation != generation)
        co_return;
    self->setEmail(email);
    self->setUid(uid);
    if (stored.status == StoredPair::Status::unanswered) {
        // Nothing is known of the tokens this run; they stay stored for a start that reaches them.
        self->setSignedIn(false);
        self->tellKeyringRefused();
        co_return;
    }
    if (stored.status != StoredPair::Status::whole || namesAnotherUser(stored.pair.idToken, *uid)) {
        self->forgetBrokenSession();
        co_return;
    }
    self->setSignedIn(true);
    if (stored.olderItems)
        runDetached(self->storeSession(stored.pair.idToken, stored.pair.refreshToken),
            QStringLiteral("Account: move the tokens into their pair"));
    Q_EMIT self->authStoreDidChange();
}

void AuthStore::forgetBrokenSession()
{
    authStoreLogger().warning(
        QStringLiteral("Stored session not whole (its tokens are missing or do not belong together); signed out"));
    ++m_generation;
    m_memoryIdToken.reset();
    m_memoryRefreshToken.reset();
    m_pendingIdentity.reset();
    const DefaultsChanges changes {
        { emailDefaultsKey, std::nullopt },
        { uidDefaultsKey, std::nullopt },
        { tokenPairDefaultsKey, std::nullopt },
        { tokenPairWriteDefaultsKey, std::nullopt },
        { retiredTokensDefaultsKey, UserDefaults::Value(stringArray(retiredAlong(*m_defaults, tokenAccounts()))) },
    };
    m_defaults->update(changes);
    setEmail(std::nullopt);
    setUid(std::nullopt);
    setSignedIn(false);
    runDetached(deleteRetiredTokens(), QStringLiteral("Account: delete a session that is not whole"));
    Q_EMIT storedSessionBroken();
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
    // The keyring deletes take their turn first, so a sign-in started by an observer below saves
    // after them; the stored state changes at once, in one write.
    WriteTurn turn(m_lastWrite);
    const DefaultsChanges changes {
        { emailDefaultsKey, std::nullopt },
        { uidDefaultsKey, std::nullopt },
        { tokenPairDefaultsKey, std::nullopt },
        { tokenPairWriteDefaultsKey, std::nullopt },
        { retiredTokensDefaultsKey, UserDefaults::Value(stringArray(retiredAlong(*m_defaults, tokenAccounts()))) },
    };
    m_defaults->update(changes);
    setEmail(std::nullopt);
    setUid(std::nullopt);
    setSignedIn(false);
    Q_EMIT signedOut();
    Q_EMIT authStoreDidChange();
    co_await turn.wait();
    bool gone = false;
    if (self)
        gone = co_await self->deleteRetiredNow();
    if (!gone) {
        authStoreLogger().error(
            QStringLiteral("Sign-out left tokens in the keychain: the keyring did not delete them"));
        if (self)
            Q_EMIT self->tokensLeftInKeyring();
    }
}

QCoro::Task<std::optional<StoredAuthSnapshot>> AuthStore::currentSnapshot()
{
    const std::optional<QString> email = m_email;
    const std::optional<QString> uid = m_uid;
    if (!email || !uid)
        co_return std::nullopt;
    std::optional<QString> token = m_memoryIdToken;
    std::optional<QString> refresh = m_memoryRefreshToken;
    if (!token || !refresh) {
        const StoredPair stored = co_await loadStoredPair();
        if (stored.status == StoredPair::Status::whole) {
            if (!token)
                token = stored.pair.idToken;
            if (!refresh)
                refresh = stored.pair.refreshToken;
        }
    }
    if (!token)
        co_return std::nullopt;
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

QCoro::Task<std::optional<QString>> AuthStore::loadStoredToken(bool refresh)
{
    // A copy: co_return moves from the object it names, and the session must keep its token.
    if (std::optional<QString> kept = refresh ? m_memoryRefreshToken : m_memoryIdToken)
        co_return kept;
    const StoredPair stored = co_await loadStoredPair();
    std::optional<QString> token;
    if (stored.status == StoredPair::Status::whole)
        token = refresh ? stored.pair.refreshToken : std::optional<QString>(stored.pair.idToken);
    co_return token;
}

QCoro::Task<std::optional<QString>> AuthStore::loadToken()
{
    const std::optional<QString> token = co_await loadStoredToken(false);
    co_return token;
}

QCoro::Task<std::optional<QString>> AuthStore::loadRefreshToken()
{
    const std::optional<QString> token = co_await loadStoredToken(true);
    co_return token;
}

QCoro::Task<void> AuthStore::storeToken(QString token)
{
    co_await storeSession(std::move(token), std::nullopt);
}

QCoro::Task<bool> AuthStore::storeSession(QString token, std::optional<QString> refreshToken)
{
    QPointer<AuthStore> self(this);
    const quint64 generation = m_generation;
    WriteTurn turn(m_lastWrite);
    co_await turn.wait();
    // A sign-in or sign-out made meanwhile knows better.
    if (!self || self->m_generation != generation)
        co_return false;
    std::optional<QString> refresh = refreshToken ? refreshToken : self->m_memoryRefreshToken;
    bool readable = true;
    if (!refresh) {
        // The stored refresh token stays with the new ID token.
        const StoredPair stored = co_await self->loadStoredPair();
        if (!self || self->m_generation != generation)
            co_return false;
        readable = stored.status != StoredPair::Status::unanswered;
        if (stored.status == StoredPair::Status::whole)
            refresh = stored.pair.refreshToken;
    }
    // The new pair goes into this copy's slot that the defaults do not name; the current one is
    // not touched.
    const std::optional<Slot> previous = self->currentSlot();
    const QString next = previous && previous->account == self->m_slots[0] ? self->m_slots[1] : self->m_slots[0];
    const QString write = newWriteMark();
    bool written = false;
    if (readable)
        written = co_await GenericPasswordKeychainStore::overwriteItem(encodeTokenPair(token, refresh, write),
            keychainService, next, KeychainBackend::Accessibility::afterFirstUnlockThisDeviceOnly);
    if (!self || self->m_generation != generation)
        co_return false; // the slot written is not current; whoever comes next overwrites or deletes it
    const auto keepForThisRun = [&self, &token, &refresh] {
        self->m_memoryIdToken = token;
        if (refresh)
            self->m_memoryRefreshToken = refresh;
    };
    if (!written) {
        authStoreLogger().error(QStringLiteral("Keychain store failed: the keyring did not take the tokens; kept for "
                                               "this session, the stored session stays"));
        keepForThisRun();
        self->tellKeyringRefused();
        co_return false;
    }
    // Made current in one write of the defaults, with the write's mark and the identity that go
    // with it; the pair it replaces is deleted only once the file names the new one.
    DefaultsChanges changes {
        { tokenPairDefaultsKey, UserDefaults::Value(next) },
        { tokenPairWriteDefaultsKey, UserDefaults::Value(write) },
    };
    QStringList replaced
        = previous ? QStringList { previous->account } : QStringList { idTokenAccount, refreshTokenAccount };
    QStringList retired = retiredAlong(*self->m_defaults, replaced);
    retired.removeAll(next);
    changes.emplace(retiredTokensDefaultsKey, UserDefaults::Value(stringArray(retired)));
    const std::optional<Identity> identity = self->m_pendingIdentity;
    if (identity) {
        changes.emplace(emailDefaultsKey, UserDefaults::Value(identity->email));
        changes.emplace(uidDefaultsKey, UserDefaults::Value(identity->uid));
    }
    if (!updateIfSaved(*self->m_defaults, changes)) {
        // The file names the pair stored before, and so do the defaults: the next pair goes to
        // the slot just written, never over the current one. The identity waits with the tokens.
        authStoreLogger().error(QStringLiteral("The new tokens are in the keychain, but the settings file did not take "
                                               "their name: kept for this session, the stored session stays"));
        keepForThisRun();
        co_return false;
    }
    self->m_pendingIdentity.reset();
    self->m_memoryIdToken.reset();
    self->m_memoryRefreshToken.reset();
    co_await self->deleteRetiredNow();
    co_return true;
}

QCoro::Task<bool> AuthStore::deleteRetiredTokens()
{
    QPointer<AuthStore> self(this);
    WriteTurn turn(m_lastWrite);
    co_await turn.wait();
    if (!self)
        co_return false;
    const bool gone = co_await self->deleteRetiredNow();
    co_return gone;
}

QCoro::Task<bool> AuthStore::deleteRetiredNow()
{
    QPointer<AuthStore> self(this);
    QStringList retired = m_defaults->stringArray(retiredTokensDefaultsKey).value_or(QStringList());
    // Never what is current: the slot named, or an older version's items while no slot is.
    if (const std::optional<Slot> slot = currentSlot()) {
        retired.removeAll(slot->account);
    } else if (m_defaults->contains(emailDefaultsKey)) {
        retired.removeAll(idTokenAccount);
        retired.removeAll(refreshTokenAccount);
    }
    bool gone = true;
    if (!retired.isEmpty()) {
        QList<GenericPasswordKeychainStore::Item> items;
        for (const QString &account : retired)
            items.append({ keychainService, account, std::nullopt });
        gone = co_await GenericPasswordKeychainStore::deleteItems(std::move(items));
    }
    if (!self || !gone)
        co_return gone;
    QStringList left = self->m_defaults->stringArray(retiredTokensDefaultsKey).value_or(QStringList());
    for (const QString &account : retired)
        left.removeAll(account);
    std::map<QString, std::optional<UserDefaults::Value>> changes;
    changes.emplace(retiredTokensDefaultsKey,
        left.isEmpty() ? std::nullopt : std::optional<UserDefaults::Value>(stringArray(left)));
    self->m_defaults->update(changes);
    co_return true;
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
    const std::optional<protocol::AnyCodable> claims = tokenClaims(token);
    const protocol::AnyCodable *exp = claims ? claims->find(QLatin1StringView("exp")) : nullptr;
    const std::optional<double> expiry = exp ? exp->doubleValue() : std::nullopt;
    if (!expiry)
        return true;
    return nowSeconds >= *expiry - 60.0;
}

} // namespace vantrel
