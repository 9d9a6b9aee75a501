#pragma once
// The account the app is signed in with, as far as the windows need it: whether one is signed
// in and its e-mail address. Restored from the standard user defaults at start; every sign-in
// and sign-out is stored and announced ("vantrel.authStoreDidChange"), which sends the primary
// window routing round again. No token is kept here.

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace vantrel {

class UserDefaults;

class AuthStore : public QObject
{
    Q_OBJECT
public:
    // The announcement's name.
    static inline const QString didChangeNotification = QStringLiteral("vantrel.authStoreDidChange");
    // Where the signed-in account's address is kept.
    static inline const QString emailDefaultsKey = QStringLiteral("vantrel.auth.email");

    explicit AuthStore(std::shared_ptr<UserDefaults> defaults, QObject *parent = nullptr);
    ~AuthStore() override;

    static AuthStore &shared();

    bool isSignedIn() const { return m_email.has_value(); }
    const std::optional<QString> &email() const { return m_email; }

    // A blank address is refused (nothing changes).
    void signIn(const QString &email);
    void signOut();

Q_SIGNALS:
    // "vantrel.authStoreDidChange": after every sign-in and sign-out.
    void authStoreDidChange();

private:
    std::shared_ptr<UserDefaults> m_defaults;
    std::optional<QString> m_email;
};

} // namespace vantrel
