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
// What is stored for the next start (the two tokens in the keyring, the e-mail and user id in
// the defaults) changes as one: the tokens are written together or not at all (the keychain
// layer puts back what it read when a write fails), and the identity follows only once they
// are in. Where the keyring does not take a session's tokens, they are kept in memory for this
// run and the next start finds the session stored before, whole; every later token write
// (a refresh) tries to store the whole session again. Sign-out forgets the memory copies and
// deletes both tokens, telling (tokensLeftInKeyring) when the keyring keeps one all the same.
//
// Each sign-in and sign-out starts a new generation: a token refresh that ends after a newer
// sign-in or a sign-out writes nothing. The account manager follows the store through the
// `signedIn` and `signedOut` signals, which come just before the announcement.

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace vantrel {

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
    static inline const QString idTokenAccount = QStringLiteral("firebase-id-token");
    static inline const QString refreshTokenAccount = QStringLiteral("firebase-refresh-token");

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

    // Reads the identity from the defaults and the keyring; announces a sign-in it finds.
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

private:
    // Stores the session's tokens (the refresh token: the given one, else this run's memory
    // copy, else the stored one stays) and then a pending identity; keeps them in memory for
    // this run when the keyring does not take them. True when stored.
    QCoro::Task<bool> storeSession(QString token, std::optional<QString> refreshToken);
    QCoro::Task<std::optional<QString>> refreshIdToken(QString refreshToken);
    void setEmail(const std::optional<QString> &value);
    void setUid(const std::optional<QString> &value);
    void setSignedIn(bool value);

    std::shared_ptr<UserDefaults> m_defaults;
    std::function<double()> m_now;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::optional<QString> m_email;
    std::optional<QString> m_uid;
    bool m_isSignedIn = false;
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
};

} // namespace vantrel
