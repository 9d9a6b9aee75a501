// The account session store over the in-memory keyring and the development account service.

#include "AccountTestSupport.h"

#include "Vantrel/Platform/KeyringHelperKeychainBackend.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrlQuery>

using namespace vantrel;
using vantrel::test::AccountBench;
using vantrel::test::runTask;
using vantrel::test::runVoidTask;

TEST(AuthStoreExpiry, TokensAreReadOnlyForTheirExp)
{
    const double now = 1'700'000'000;
    const auto payload = [](const QByteArray &json) {
        return QStringLiteral("h.")
            + QString::fromLatin1(json.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))
            + QStringLiteral(".s");
    };
    struct Case
    {
        const char *name;
        QString token;
        bool expired;
    };
    const Case cases[] = {
        { "one piece", QStringLiteral("abc"), true },
        { "empty pieces dropped", QStringLiteral("..abc.."), true },
        { "not base64", QStringLiteral("h.!!!!.s"), true },
        { "not json", payload("not json"), true },
        { "not an object", payload("[1,2]"), true },
        { "exp as text", payload(R"({"exp":"1700000100"})"), true },
        { "no exp", payload(R"({"sub":"x"})"), true },
        { "exp exactly now + 60", AccountBench::tokenExpiringAt(now + 60), true },
        { "exp now + 61", AccountBench::tokenExpiringAt(now + 61), false },
        { "fractional exp", payload(R"({"exp":1700000061.5})"), false },
        // "~~~" makes "-" or "_" in base64url; the mapping to the standard alphabet decodes it.
        { "base64url alphabet", payload(R"({"exp":1700000100,"n":"~~~~~~??>>"})"), false },
    };
    for (const Case &c : cases)
        EXPECT_EQ(AuthStore::isTokenExpired(c.token, now), c.expired) << c.name;
    EXPECT_TRUE(payload(R"({"exp":1700000100,"n":"~~~~~~??>>"})").contains(QLatin1Char('-'))
        || payload(R"({"exp":1700000100,"n":"~~~~~~??>>"})").contains(QLatin1Char('_')));
}

TEST(AuthStore, SignInStoresTheSessionAndAnnouncesIt)
{
    AccountBench bench(false);
    AuthStore &store = *bench.store;
    QSignalSpy changes(&store, &AuthStore::authStoreDidChange);
    QSignalSpy synced(&store, &AuthStore::signedIn);
    ASSERT_TRUE(runVoidTask(store.signIn(QStringLiteral("id-1"), QStringLiteral("ada@example.com"),
        QStringLiteral("uid-1"), QStringLiteral("refresh-1"))));
    EXPECT_TRUE(store.isSignedIn());
    EXPECT_EQ(store.email(), QStringLiteral("ada@example.com"));
    EXPECT_EQ(store.uid(), QStringLiteral("uid-1"));
    EXPECT_EQ(bench.storedIdToken(), QStringLiteral("id-1"));
    EXPECT_EQ(bench.storedRefreshToken(), QStringLiteral("refresh-1"));
    EXPECT_EQ(bench.defaults->string(AuthStore::emailDefaultsKey), QStringLiteral("ada@example.com"));
    EXPECT_EQ(bench.defaults->string(AuthStore::uidDefaultsKey), QStringLiteral("uid-1"));
    EXPECT_EQ(changes.count(), 1);
    ASSERT_EQ(synced.count(), 1);

    // Without a refresh token the stored one stays and is the one handed on.
    ASSERT_TRUE(runVoidTask(store.signIn(
        QStringLiteral("id-2"), QStringLiteral("ada@example.com"), QStringLiteral("uid-1"), std::nullopt)));
    EXPECT_EQ(bench.storedRefreshToken(), QStringLiteral("refresh-1"));
    ASSERT_EQ(synced.count(), 2);
    EXPECT_EQ(synced.at(1).at(1).value<std::optional<QString>>(), std::optional<QString>(QStringLiteral("refresh-1")));
    const auto snapshot = runTask(store.currentSnapshot());
    ASSERT_TRUE(snapshot && *snapshot);
    EXPECT_EQ(**snapshot,
        (StoredAuthSnapshot { QStringLiteral("id-2"), QStringLiteral("refresh-1"), QStringLiteral("ada@example.com"),
            QStringLiteral("uid-1") }));
}

TEST(AuthStore, SignOutRemovesEverythingAlsoWhenSignedOut)
{
    AccountBench bench(false);
    AuthStore &store = *bench.store;
    ASSERT_TRUE(runVoidTask(
        store.signIn(QStringLiteral("id"), QStringLiteral("a@b.c"), QStringLiteral("u"), QStringLiteral("r"))));
    QSignalSpy changes(&store, &AuthStore::authStoreDidChange);
    QSignalSpy signedOut(&store, &AuthStore::signedOut);
    ASSERT_TRUE(runVoidTask(store.signOut()));
    EXPECT_FALSE(store.isSignedIn());
    EXPECT_FALSE(store.email());
    EXPECT_EQ(bench.tokenItems(), QStringList());
    EXPECT_FALSE(bench.defaults->contains(AuthStore::emailDefaultsKey));
    EXPECT_FALSE(bench.defaults->contains(AuthStore::uidDefaultsKey));
    QSignalSpy emailChanges(&store, &AuthStore::emailChanged);
    ASSERT_TRUE(runVoidTask(store.signOut()));
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(signedOut.count(), 2);
    EXPECT_EQ(emailChanges.count(), 0);
}

// An identity whose tokens are gone (an older version was stopped while it wrote them) is no
// session: the user hears of it and it is signed out. An older version's ID token without a
// refresh token is one; empty texts count as present.
TEST(AuthStore, RestoreNeedsTheKeyringToken)
{
    AccountBench bench(false);
    const auto identify = [&bench] {
        bench.defaults->setString(AuthStore::emailDefaultsKey, QStringLiteral(""));
        bench.defaults->setString(AuthStore::uidDefaultsKey, QStringLiteral("u"));
    };
    identify();
    {
        AuthStore store(bench.defaults);
        QSignalSpy changes(&store, &AuthStore::authStoreDidChange);
        QSignalSpy broken(&store, &AuthStore::storedSessionBroken);
        ASSERT_TRUE(runVoidTask(store.restore()));
        EXPECT_FALSE(store.isSignedIn());
        EXPECT_FALSE(store.email());
        EXPECT_FALSE(bench.defaults->contains(AuthStore::uidDefaultsKey));
        EXPECT_FALSE(*runTask(store.currentSnapshot()));
        EXPECT_EQ(changes.count(), 0);
        EXPECT_EQ(broken.count(), 1);
    }
    identify();
    ASSERT_TRUE(runTask(bench.keyring->addData("tok", AuthStore::keychainService, AuthStore::idTokenAccount,
        KeychainBackend::Accessibility::afterFirstUnlockThisDeviceOnly)));
    AuthStore store(bench.defaults);
    QSignalSpy changes(&store, &AuthStore::authStoreDidChange);
    ASSERT_TRUE(runVoidTask(store.restore()));
    // Empty texts count as present.
    EXPECT_TRUE(store.isSignedIn());
    EXPECT_EQ(changes.count(), 1);
}

// A keyring that refuses the tokens: they are kept for this run, and the user hears of it once.
TEST(AuthStore, RefusedKeyringKeepsTheTokensForThisRunOnly)
{
    AccountBench bench(false);
    AuthStore &store = *bench.store;
    QSignalSpy refused(&store, &AuthStore::keyringRefused);
    bench.keyring->failNextAdds(2);
    ASSERT_TRUE(runVoidTask(
        store.signIn(QStringLiteral("id"), QStringLiteral("a@b.c"), QStringLiteral("u"), QStringLiteral("r"))));
    EXPECT_TRUE(store.isSignedIn());
    EXPECT_FALSE(bench.storedIdToken());
    EXPECT_EQ(refused.count(), 1);
    EXPECT_TRUE(store.wasKeyringRefused());
    // A second refusal is not told again.
    ASSERT_TRUE(runVoidTask(store.storeToken(QStringLiteral("id"))));
    EXPECT_FALSE(bench.storedIdToken());
    EXPECT_EQ(refused.count(), 1);
    // Read twice: a read leaves the tokens in place.
    for (int read = 1; read <= 2; ++read) {
        EXPECT_EQ(runTask(store.loadToken()), std::optional<std::optional<QString>>(QStringLiteral("id"))) << read;
        EXPECT_EQ(runTask(store.loadRefreshToken()), std::optional<std::optional<QString>>(QStringLiteral("r")))
            << read;
    }
    ASSERT_TRUE(runVoidTask(store.signOut()));
    EXPECT_EQ(runTask(store.loadToken()), std::optional<std::optional<QString>>(std::in_place));
    EXPECT_EQ(runTask(store.loadRefreshToken()), std::optional<std::optional<QString>>(std::in_place));
}

// A keyring that gives nothing at start (locked and not unlocked, none running): signed out for
// this run with the identity kept for a start that reaches the tokens, and the user hears of it
// once, also when a sign-in then cannot be stored.
TEST(AuthStore, AKeyringThatDoesNotAnswerAtStartIsToldOnce)
{
    AccountBench bench(false);
    ASSERT_TRUE(runVoidTask(bench.store->signIn(
        QStringLiteral("id-a"), QStringLiteral("a@b.c"), QStringLiteral("uid-a"), QStringLiteral("refresh-a"))));
    // No helper: no keyring answers.
    KeychainBackend::setShared(std::make_shared<KeyringHelperKeychainBackend>(QString()));
    AuthStore store(bench.defaults);
    QSignalSpy refused(&store, &AuthStore::keyringRefused);
    QSignalSpy broken(&store, &AuthStore::storedSessionBroken);
    ASSERT_TRUE(runVoidTask(store.restore()));
    EXPECT_FALSE(store.isSignedIn());
    EXPECT_EQ(refused.count(), 1);
    EXPECT_EQ(broken.count(), 0);
    EXPECT_EQ(bench.defaults->string(AuthStore::emailDefaultsKey), QStringLiteral("a@b.c"));
    EXPECT_TRUE(bench.defaults->contains(AuthStore::tokenPairDefaultsKey));
    ASSERT_TRUE(runVoidTask(store.signIn(
        QStringLiteral("id-b"), QStringLiteral("b@b.c"), QStringLiteral("uid-b"), QStringLiteral("refresh-b"))));
    EXPECT_TRUE(store.isSignedIn());
    EXPECT_EQ(refused.count(), 1);
    // Once the keyring is back, the next start finds the session stored before.
    KeychainBackend::setShared(bench.keyring);
    AuthStore next(bench.defaults);
    ASSERT_TRUE(runVoidTask(next.restore()));
    EXPECT_TRUE(next.isSignedIn());
    EXPECT_EQ(next.email(), QStringLiteral("a@b.c"));
}

TEST(AuthStore, FreshTokenRefreshesThroughTheSecureTokenService)
{
    AccountBench bench(false);
    AuthStore &store = *bench.store;
    // A refresh token with characters a form body must escape.
    const QString refresh = QStringLiteral("r+/=&x y");
    bench.service.rotateRefreshTokens = false;
    const auto session = bench.service.issueSession();
    Q_UNUSED(session);
    // Register the odd refresh token with the service the way a sign-in would.
    bench.service.clearRequests();
    ASSERT_TRUE(runVoidTask(store.signIn(
        AccountBench::tokenExpiringAt(bench.now - 10), QStringLiteral("a@b.c"), QStringLiteral("u"), refresh)));
    // Unknown to the service: refused, nothing changes.
    EXPECT_EQ(runTask(store.freshToken()), std::optional<std::optional<QString>>(std::in_place));
    const auto posts = bench.service.requestsTo(QStringLiteral("/v1/token"));
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(posts.first().method, QByteArray("POST"));
    EXPECT_EQ(posts.first().headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));
    EXPECT_EQ(posts.first().body, QByteArray("grant_type=refresh_token&refresh_token=r%2B%2F%3D%26x%20y"));
    EXPECT_EQ(QUrlQuery(posts.first().query).queryItemValue(QStringLiteral("key")), bench.service.apiKey);

    // With a refresh token the service knows: a new ID token, stored; the refresh token stays.
    const auto known = bench.service.issueSession();
    ASSERT_TRUE(runVoidTask(store.signIn(AccountBench::tokenExpiringAt(bench.now + 30), QStringLiteral("a@b.c"),
        QStringLiteral("u"), known.refreshToken)));
    const auto fresh = runTask(store.freshToken());
    ASSERT_TRUE(fresh && *fresh);
    EXPECT_FALSE(AuthStore::isTokenExpired(**fresh, bench.now));
    EXPECT_EQ(bench.storedIdToken(), **fresh);
    EXPECT_EQ(bench.storedRefreshToken(), known.refreshToken);
    // A fresh token is handed out without a request.
    bench.service.clearRequests();
    EXPECT_EQ(runTask(store.freshToken()), fresh);
    EXPECT_TRUE(bench.service.requests().isEmpty());

    // A reply with a new refresh token replaces it.
    bench.service.rotateRefreshTokens = true;
    bench.now += 7200;
    ASSERT_TRUE(runTask(store.freshToken()).value_or(std::nullopt));
    EXPECT_NE(bench.storedRefreshToken(), known.refreshToken);
}

TEST(AuthStore, FreshTokenWithoutRefreshTokenReturnsWhatIsStored)
{
    AccountBench bench(false);
    AuthStore &store = *bench.store;
    EXPECT_EQ(runTask(store.freshToken()), std::optional<std::optional<QString>>(std::in_place));
    const QString expired = AccountBench::tokenExpiringAt(bench.now - 100);
    ASSERT_TRUE(runVoidTask(store.signIn(expired, QStringLiteral("a@b.c"), QStringLiteral("u"), std::nullopt)));
    EXPECT_EQ(runTask(store.freshToken()), std::optional<std::optional<QString>>(expired));
    EXPECT_TRUE(bench.service.requests().isEmpty());
}

TEST(AuthStore, RefreshThatEndsAfterSignOutWritesNothing)
{
    AccountBench bench(false);
    AuthStore &store = *bench.store;
    const auto session = bench.service.issueSession();
    ASSERT_TRUE(runVoidTask(store.signIn(AccountBench::tokenExpiringAt(bench.now - 1), QStringLiteral("a@b.c"),
        QStringLiteral("u"), session.refreshToken)));
    bench.service.holdReplies = true;
    QCoro::Task<std::optional<QString>> refresh = store.freshToken();
    // The sign-out lands while the refresh waits for its reply.
    ASSERT_TRUE(test::waitUntil([&bench] { return bench.service.heldReplies() == 1; }));
    ASSERT_TRUE(runVoidTask(store.signOut()));
    bench.service.releaseReplies();
    EXPECT_EQ(runTask(std::move(refresh)), std::optional<std::optional<QString>>(std::in_place));
    EXPECT_EQ(bench.tokenItems(), QStringList());
}

// What an older version may leave when it was stopped while writing the tokens, or a pair this
// version named that has gone: the user hears of it once, and it is signed out (identity and
// every token item deleted), so the next start says nothing more.
TEST(AuthStore, AStoredSessionThatIsNotWholeIsToldOnceAndSignedOut)
{
    const QString otherUsersToken = QStringLiteral("eyJhbGciOiJub25lIn0.")
        + QString::fromLatin1(QByteArray(R"({"exp":4102444800,"sub":"uid-b"})")
                                  .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))
        + QStringLiteral(".sig");
    const QString ownSlot = AuthStore::tokenPairAccount(1, QString());
    const QByteArray pairA = AuthStore::encodeTokenPair(QStringLiteral("id-a"), QStringLiteral("refresh-a"));
    const QByteArray markedA
        = AuthStore::encodeTokenPair(QStringLiteral("id-a"), QStringLiteral("refresh-a"), QStringLiteral("w1"));
    struct Case
    {
        const char *name;
        std::optional<QString> idItem;
        std::optional<QString> refreshItem;
        std::optional<QByteArray> pairItem; // in the slot the defaults name
        QString slot = AuthStore::tokenPairAccount1;
        std::optional<QString> write = std::nullopt; // the mark the defaults name
    };
    const Case cases[] = {
        { "a refresh token without its ID token", std::nullopt, QStringLiteral("refresh-a"), std::nullopt },
        { "an ID token of another account", otherUsersToken, QStringLiteral("refresh-a"), std::nullopt },
        { "no token beside the identity", std::nullopt, std::nullopt, std::nullopt },
        { "the pair named is gone", std::nullopt, std::nullopt, QByteArray() },
        { "the pair named cannot be read", std::nullopt, std::nullopt, QByteArray("{\"refreshToken\":\"r\"}") },
        { "this copy's pair named is gone", std::nullopt, std::nullopt, QByteArray(), ownSlot, QStringLiteral("w1") },
        { "the pair named is another write's", std::nullopt, std::nullopt,
            AuthStore::encodeTokenPair(QStringLiteral("id-a"), QStringLiteral("refresh-a"), QStringLiteral("w0")),
            ownSlot, QStringLiteral("w1") },
        { "the pair named has no write's mark", std::nullopt, std::nullopt, pairA, ownSlot, QStringLiteral("w1") },
        { "the pair named has a mark the defaults do not name", std::nullopt, std::nullopt, markedA, ownSlot },
        { "an older version's pair with a mark the defaults do not name", std::nullopt, std::nullopt, markedA },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AccountBench bench(false);
        const auto put = [&bench](const QString &account, const QByteArray &data) {
            ASSERT_TRUE(runTask(bench.keyring->addData(data, AuthStore::keychainService, account,
                KeychainBackend::Accessibility::afterFirstUnlockThisDeviceOnly)));
        };
        if (c.idItem)
            put(AuthStore::idTokenAccount, c.idItem->toUtf8());
        if (c.refreshItem)
            put(AuthStore::refreshTokenAccount, c.refreshItem->toUtf8());
        if (c.pairItem) {
            bench.defaults->setString(AuthStore::tokenPairDefaultsKey, c.slot);
            if (c.write)
                bench.defaults->setString(AuthStore::tokenPairWriteDefaultsKey, *c.write);
            if (!c.pairItem->isEmpty())
                put(c.slot, *c.pairItem);
        }
        bench.defaults->setString(AuthStore::emailDefaultsKey, QStringLiteral("a@example.org"));
        bench.defaults->setString(AuthStore::uidDefaultsKey, QStringLiteral("uid-a"));
        for (int start = 1; start <= 2; ++start) {
            AuthStore store(bench.defaults);
            QSignalSpy broken(&store, &AuthStore::storedSessionBroken);
            QSignalSpy changes(&store, &AuthStore::authStoreDidChange);
            ASSERT_TRUE(runVoidTask(store.restore()));
            EXPECT_EQ(broken.count(), start == 1 ? 1 : 0) << "start " << start;
            EXPECT_FALSE(store.isSignedIn());
            EXPECT_FALSE(store.email());
            EXPECT_EQ(changes.count(), 0);
            EXPECT_FALSE(bench.defaults->contains(AuthStore::uidDefaultsKey));
            EXPECT_FALSE(bench.defaults->contains(AuthStore::tokenPairDefaultsKey));
            EXPECT_FALSE(bench.defaults->contains(AuthStore::tokenPairWriteDefaultsKey));
            EXPECT_TRUE(test::waitUntil([&bench] { return bench.tokenItems().isEmpty(); }))
                << bench.tokenItems().join(u',').toStdString();
        }
    }
}

// What an older version stored is a session: one item per token, or a pair in a slot that every
// copy shared (without a write's mark). The start reads it, moves it into a pair in this copy's
// slot and deletes what it came from; the next start reads the pair.
TEST(AuthStore, AnOlderVersionsTokensAreReadAndMovedIntoAPair)
{
    const StoredAuthSnapshot session { QStringLiteral("id-a"), QStringLiteral("refresh-a"),
        QStringLiteral("a@example.org"), QStringLiteral("uid-a") };
    struct Case
    {
        const char *name;
        std::map<QString, QByteArray> items;
        std::optional<QString> named; // the slot the defaults name
    };
    const Case cases[] = {
        { "one item per token",
            { { AuthStore::idTokenAccount, QByteArray("id-a") },
                { AuthStore::refreshTokenAccount, QByteArray("refresh-a") } },
            std::nullopt },
        { "a pair in a shared slot",
            { { AuthStore::tokenPairAccount2, AuthStore::encodeTokenPair(session.token, session.refreshToken) } },
            AuthStore::tokenPairAccount2 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AccountBench bench(false);
        for (const auto &[account, data] : c.items) {
            ASSERT_TRUE(runTask(bench.keyring->addData(data, AuthStore::keychainService, account,
                KeychainBackend::Accessibility::afterFirstUnlockThisDeviceOnly)));
        }
        if (c.named)
            bench.defaults->setString(AuthStore::tokenPairDefaultsKey, *c.named);
        bench.defaults->setString(AuthStore::emailDefaultsKey, session.email);
        bench.defaults->setString(AuthStore::uidDefaultsKey, session.uid);
        {
            AuthStore store(bench.defaults);
            QSignalSpy changes(&store, &AuthStore::authStoreDidChange);
            ASSERT_TRUE(runVoidTask(store.restore()));
            EXPECT_TRUE(store.isSignedIn());
            EXPECT_EQ(changes.count(), 1);
            ASSERT_TRUE(test::waitUntil([&bench] { return bench.tokenItems().size() == 1; }))
                << bench.tokenItems().join(u',').toStdString();
            EXPECT_EQ(bench.tokenItems(), QStringList { store.tokenPairAccounts()[0] });
            EXPECT_EQ(bench.defaults->string(AuthStore::tokenPairDefaultsKey), store.tokenPairAccounts()[0]);
            EXPECT_TRUE(bench.defaults->contains(AuthStore::tokenPairWriteDefaultsKey));
            EXPECT_EQ(runTask(store.currentSnapshot()), std::optional(std::optional(session)));
        }
        AuthStore next(bench.defaults);
        ASSERT_TRUE(runVoidTask(next.restore()));
        EXPECT_TRUE(next.isSignedIn());
        EXPECT_EQ(runTask(next.currentSnapshot()), std::optional(std::optional(session)));
        EXPECT_EQ(bench.storedIdToken(), session.token);
        EXPECT_EQ(bench.storedRefreshToken(), session.refreshToken);
    }
}

// Which pair is current is what the defaults file says. A write of the file that fails leaves the
// pair stored before current, for the store as in the file: later pairs go to the free slot and
// never over it, this run goes on with the newest tokens, and the next start finds the pair the
// file names.
TEST(AuthStore, ASettingsFileThatDoesNotTakeANewPairKeepsTheOneBeforeCurrent)
{
    AccountBench bench(false);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("defaults.json"));
    {
        auto defaults = std::make_shared<UserDefaults>(path);
        AuthStore store(defaults);
        ASSERT_TRUE(runVoidTask(store.signIn(
            QStringLiteral("id-a"), QStringLiteral("a@b.c"), QStringLiteral("uid-a"), QStringLiteral("refresh-a"))));
        const std::optional<QString> current = defaults->string(AuthStore::tokenPairDefaultsKey);
        ASSERT_TRUE(current);
        const std::optional<QString> currentItem = bench.keychain(*current);
        ASSERT_TRUE(currentItem);
        // From here the file cannot be replaced: a folder stands where it was.
        ASSERT_TRUE(QFile::rename(path, path + QStringLiteral(".kept")));
        ASSERT_TRUE(QDir().mkdir(path));
        for (const QString &renewed : { QStringLiteral("id-a2"), QStringLiteral("id-a3") }) {
            SCOPED_TRACE(renewed.toStdString());
            ASSERT_TRUE(runVoidTask(store.storeToken(renewed)));
            EXPECT_EQ(defaults->string(AuthStore::tokenPairDefaultsKey), current);
            EXPECT_EQ(bench.keychain(*current), currentItem);
            EXPECT_EQ(runTask(store.loadToken()), std::optional(std::optional(renewed)));
            EXPECT_EQ(runTask(store.loadRefreshToken()), std::optional(std::optional(QStringLiteral("refresh-a"))));
        }
        // An account switch the file does not take: this run is the new account's.
        ASSERT_TRUE(runVoidTask(store.signIn(
            QStringLiteral("id-b"), QStringLiteral("b@b.c"), QStringLiteral("uid-b"), QStringLiteral("refresh-b"))));
        EXPECT_EQ(store.email(), QStringLiteral("b@b.c"));
        EXPECT_EQ(runTask(store.currentSnapshot()),
            std::optional(std::optional(StoredAuthSnapshot { QStringLiteral("id-b"), QStringLiteral("refresh-b"),
                QStringLiteral("b@b.c"), QStringLiteral("uid-b") })));
        EXPECT_EQ(defaults->string(AuthStore::tokenPairDefaultsKey), current);
        EXPECT_EQ(defaults->string(AuthStore::emailDefaultsKey), QStringLiteral("a@b.c"));
        EXPECT_EQ(bench.keychain(*current), currentItem);
    }
    ASSERT_TRUE(QDir().rmdir(path));
    ASSERT_TRUE(QFile::rename(path + QStringLiteral(".kept"), path));
    AuthStore next(std::make_shared<UserDefaults>(path));
    ASSERT_TRUE(runVoidTask(next.restore()));
    EXPECT_TRUE(next.isSignedIn());
    EXPECT_EQ(runTask(next.currentSnapshot()),
        std::optional(std::optional(StoredAuthSnapshot {
            QStringLiteral("id-a"), QStringLiteral("refresh-a"), QStringLiteral("a@b.c"), QStringLiteral("uid-a") })));
}

// Copies of the app with settings files of their own (another profile, tests) share the one
// keyring and never each other's tokens: each start finds its own session.
TEST(AuthStore, CopiesWithSettingsFilesOfTheirOwnKeepTheirOwnPairs)
{
    AccountBench bench(false);
    QTemporaryDir dir;
    const StoredAuthSnapshot sessions[] = {
        { QStringLiteral("id-a"), QStringLiteral("refresh-a"), QStringLiteral("a@b.c"), QStringLiteral("uid-a") },
        { QStringLiteral("id-b"), QStringLiteral("refresh-b"), QStringLiteral("b@b.c"), QStringLiteral("uid-b") },
    };
    const QString paths[]
        = { dir.filePath(QStringLiteral("one/defaults.json")), dir.filePath(QStringLiteral("two/defaults.json")) };
    std::unique_ptr<AuthStore> stores[2];
    for (int copy = 0; copy < 2; ++copy) {
        stores[copy] = std::make_unique<AuthStore>(std::make_shared<UserDefaults>(paths[copy]));
        const StoredAuthSnapshot &s = sessions[copy];
        ASSERT_TRUE(runVoidTask(stores[copy]->signIn(s.token + QStringLiteral("-0"), s.email, s.uid, s.refreshToken)));
    }
    // A renewed ID token in each, so that both copies' slots take turns.
    for (int round = 0; round < 2; ++round) {
        for (int copy = 0; copy < 2; ++copy)
            ASSERT_TRUE(runVoidTask(stores[copy]->storeToken(sessions[copy].token)));
    }
    for (int copy = 0; copy < 2; ++copy) {
        SCOPED_TRACE(copy);
        stores[copy].reset();
        AuthStore next(std::make_shared<UserDefaults>(paths[copy]));
        ASSERT_TRUE(runVoidTask(next.restore()));
        EXPECT_TRUE(next.isSignedIn());
        EXPECT_EQ(runTask(next.currentSnapshot()), std::optional(std::optional(sessions[copy])));
    }
}
