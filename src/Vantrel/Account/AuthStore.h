#pragma once
// The signed-in web account on this computer: the ID and refresh tokens in the keyring
// (service "ai.vantrel.auth"), the e-mail address and user id in the standard user defaults,
// and the observable `email`, `uid` and `isSignedIn`. Signs in and out, hands out an ID token
// valid for at least another minute (renewing it through the secure-token service), and
// announces every sign-in and sign-out ("vantrel.authStoreDidChange").
//
// The keyring answers asynchronously, so every token operation is a task and the signed-in
// flag is known once `restore()` has read the keyring at start. Tokens are never logged.
//
// What is stored for the next start changes as one, wherever the app or its keyring helper
// stops (a quit, a kill, a helper that hangs or finishes its work after the app has gone). The
// two tokens are one keyring item, a pair, kept in one of two slots. A new pair is written
// into the slot not in use, and only once the keyring has taken it whole is it made current:
// the slot's name and the write's own mark (also in the item), with the identity (e-mail, user
// id), go into the defaults in one write of that file. Which slot is current is what the file
// says: the store's defaults take that write only once the file has it, so a write of the file
// that fails leaves the old pair current and the next pair goes to the free slot again. A pair
// is read only from the slot the file names and only with the mark the file names, so it is
// known whole and current. The pair it replaces is deleted after that; what a stop leaves of it
// (or of a half-written slot) is an item nobody reads, deleted at the next start or write.
// Where the keyring does not take a session's tokens (or the file does not take their name),
// they are kept in memory for this run and the next start finds the session stored before;
// every later token write (a refresh) tries to store the whole session again. A keyring that
// does not take or give the tokens is told once a run (keyringRefused). Sign-out forgets the
// memory copies and deletes every token item, telling (tokensLeftInKeyring) when the keyring
// keeps one all the same.
//
// The slots' names carry a short digest of the defaults file's path, so copies of the app with
// other settings folders (another profile, tests) never take each other's slots in the one
// keyring. A slot the file names under another name (the version before kept two slots shared
// by every copy, or the settings folder has moved) is read, and its pair moved into a slot of
// this copy.
//
// Older versions kept one item per token ("firebase-id-token", "firebase-refresh-token"): such
// a pair is read at start and moved into a slot. One whose tokens do not belong together (a
// refresh token without its ID token, an ID token of another account than the identity, or no
// token at all beside an identity), which an older version left when it was stopped during a
// write, is told once (storedSessionBroken) and treated as signed out: it is deleted with the
// identity. So is a pair the defaults name that is gone, unreadable, or of another write.
//
// Each sign-in and sign-out starts a new generation: a token refresh that ends after a newer
// sign-in or a sign-out writes nothing. The account manager follows the store through the
// `signedIn` and `signedOut` signals, which come just before the announcement.

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace vantrel {

template<typename T> class AsyncPromise;
class UserDefaults;

struct StoredAuthSnapshot
{
    QString token;
    std::optional<QString> refreshToken;
    QString email;
    QString uid;
    friend bool operator==(const StoredAuthSnapshot &, const StoredAuthSnapshot &) = default;
};

class AuthStore : public QObject
{
    Q_OBJECT
public:
    // The announcement's name.
    static inline const QString didChangeNotification = QStringLiteral("vantrel.authStoreDidChange");
    static inline const QString emailDefaultsKey = QStringLiteral("vantrel.auth.email");
    static inline const QString uidDefaultsKey = QStringLiteral("vantrel.auth.uid");
    static inline const QString keychainService = QStringLiteral("ai.vantrel.auth");
    // The defaults keys that name the current slot of the token pair, and the mark of the write
    // that stored it there.
    static inline const QString tokenPairDefaultsKey = QStringLiteral("vantrel.auth.tokenPair");
    static inline const QString tokenPairWriteDefaultsKey = QStringLiteral("vantrel.auth.tokenPairWrite");
    // The two slots of the version before, shared by every copy of the app.
    static inline const QString tokenPairAccount1 = QStringLiteral("firebase-token-pair-1");
    static inline const QString tokenPairAccount2 = QStringLiteral("firebase-token-pair-2");
    // Slot 1 or 2 of the copy whose defaults file is `defaultsPath` ("" for defaults in memory).
    static QString tokenPairAccount(int slot, const QString &defaultsPath);
    // Token items that a write or a sign-out has left to delete, should it have been stopped.
    static inline const QString retiredTokensDefaultsKey = QStringLiteral("vantrel.auth.retiredTokenItems");
    // The items of older versions, one per token.
    static inline const QString idTokenAccount = QStringLiteral("firebase-id-token");
    static inline const QString refreshTokenAccount = QStringLiteral("firebase-refresh-token");

    // A pair as the item holds it (a JSON object), with the mark of the write that stored it
    // (none in the version before's items), and back; none when the data is not one.
    struct TokenPairItem
    {
        QString idToken;
        std::optional<QString> refreshToken;
        std::optional<QString> write;
    };
    static QByteArray encodeTokenPair(const QString &idToken, const std::optional<QString> &refreshToken,
        const std::optional<QString> &write = std::nullopt);
    static std::optional<TokenPairItem> decodeTokenPair(const QByteArray &data);

    // `now` gives seconds since 1970 (tests move it); none: the system clock.
    explicit AuthStore(
        std::shared_ptr<UserDefaults> defaults, std::function<double()> now = {}, QObject *parent = nullptr);
    ~AuthStore() override;

    static AuthStore &shared();

    bool isSignedIn() const { return m_isSignedIn; }
    const std::optional<QString> &email() const { return m_email; }
    const std::optional<QString> &uid() const { return m_uid; }
    // Changes with every sign-in and sign-out.
    quint64 generation() const { return m_generation; }
    // This copy's two slots.
    const std::array<QString, 2> &tokenPairAccounts() const { return m_slots; }
    // Whether the keyring has, in this run, not taken a session's tokens or not given them.
    bool wasKeyringRefused() const { return m_keyringRefused; }

    // Reads the identity from the defaults and the keyring; announces a sign-in it finds, tells
    // a stored session that is not whole, and moves an older version's tokens into a slot.
    QCoro::Task<void> restore();

    QCoro::Task<void> signIn(QString token, QString email, QString uid, std::optional<QString> refreshToken);
    QCoro::Task<void> signOut();

    QCoro::Task<std::optional<StoredAuthSnapshot>> currentSnapshot();
    QCoro::Task<std::optional<QString>> freshToken();
    QCoro::Task<std::optional<QString>> loadToken();
    QCoro::Task<std::optional<QString>> loadRefreshToken();
    QCoro::Task<void> storeToken(QString token);

    // Expired when the payload's numeric "exp" is less than 60 s away (or cannot be read).
    static bool isTokenExpired(const QString &token, double nowSeconds);

Q_SIGNALS:
    void emailChanged();
    void uidChanged();
    void isSignedInChanged();
    // A sign-in was stored (for the account manager).
    void signedIn(
        const QString &token, const std::optional<QString> &refreshToken, const QString &email, const QString &uid);
    // The session was removed (for the account manager).
    void signedOut();
    // "vantrel.authStoreDidChange": after every sign-in and sign-out.
    void authStoreDidChange();
    // A sign-out could not delete the tokens from the keyring (for the user to hear of it).
    void tokensLeftInKeyring();
    // The session found at start was not whole, and is signed out (for the user to hear of it).
    void storedSessionBroken();
    // The keyring did not take a session's tokens (kept for this run only) or did not give the
    // stored ones at start (locked and not unlocked, no keyring, access refused): once a run.
    void keyringRefused();

private:
    struct TokenPair
    {
        QString idToken;
        std::optional<QString> refreshToken;
    };
    // What the keyring holds for the current slot (or the older items): a whole pair, nothing,
    // tokens that do not belong together, or no answer.
    struct StoredPair
    {
        enum class Status { whole, none, broken, unanswered };
        Status status = Status::none;
        TokenPair pair;
        bool olderItems = false; // read from an older version's items or a slot not this copy's
    };
    // The slot the defaults name, or none (then the older items count); `own` when it is one of
    // this copy's.
    struct Slot
    {
        QString account;
        bool own = false;
    };
    std::optional<Slot> currentSlot() const;
    // Every item that may hold this copy's tokens: its slots, the slot named, the older items.
    QStringList tokenAccounts() const;
    void tellKeyringRefused();
    QCoro::Task<StoredPair> loadStoredPair();
    // One of the stored tokens (this run's memory copy first).
    QCoro::Task<std::optional<QString>> loadStoredToken(bool refresh);
    // Stores the session's tokens (the refresh token: the given one, else this run's memory
    // copy, else the stored one) and then a pending identity; keeps them in memory for this run
    // when the keyring does not take them. True when stored.
    QCoro::Task<bool> storeSession(QString token, std::optional<QString> refreshToken);
    // Deletes the token items a stopped write or sign-out left (named in the defaults), in its
    // turn among the writes; deleteRetiredNow() in a turn held already. True when all are gone.
    QCoro::Task<bool> deleteRetiredTokens();
    QCoro::Task<bool> deleteRetiredNow();
    // The stored session, found not whole at start: told, and signed out.
    void forgetBrokenSession();
    // Whether the ID token names another user than `uid` (a token that cannot be read names none).
    static bool namesAnotherUser(const QString &idToken, const QString &uid);
    QCoro::Task<std::optional<QString>> refreshIdToken(QString refreshToken);
    void setEmail(const std::optional<QString> &value);
    void setUid(const std::optional<QString> &value);
    void setSignedIn(bool value);

    std::shared_ptr<UserDefaults> m_defaults;
    std::array<QString, 2> m_slots;
    std::function<double()> m_now;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::optional<QString> m_email;
    std::optional<QString> m_uid;
    bool m_isSignedIn = false;
    bool m_keyringRefused = false;
    quint64 m_generation = 0;
    // This run's copies of tokens the keyring did not take.
    std::optional<QString> m_memoryIdToken;
    std::optional<QString> m_memoryRefreshToken;
    // The signed-in identity, for the defaults once the keyring holds its tokens.
    struct Identity
    {
        QString email;
        QString uid;
    };
    std::optional<Identity> m_pendingIdentity;
    // The last of the keyring writes (a session's tokens, a sign-out's deletes), which run one
    // after the other in the order they were asked for.
    std::shared_ptr<AsyncPromise<bool>> m_lastWrite;
};

} // namespace vantrel
