#pragma once
// The app-wide, observable view of the signed-in web account: signed in or not, e-mail, user
// id, the account holder's names, the five integration flags and the current tokens. It
// mirrors the session store (hydration at start, sync on every sign-in, reset on sign-out),
// keeps the session usable (the account refresh: a fresh ID token, then the integration
// status) after hydration, after each sign-in and whenever the app becomes active while signed
// in, accepts the "vantrel://auth/callback" sign-in link, and signs out.
//
// Every result of a refresh or a status fetch belongs to the sign-in it started under (the
// store's generation): one that ends after a sign-out or a newer sign-in changes nothing.
// Main thread only; tokens are never logged.

#include "Vantrel/Usage/IntegrationConnectionStatus.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace vantrel {

class AuthStore;
class SignInAttempts;
class UserDefaults;

struct VantrelHydratedAuthState
{
    bool isSignedIn = false;
    std::optional<QString> userEmail;
    std::optional<QString> userId;
    std::optional<QString> idToken;
    std::optional<QString> refreshToken;
    friend bool operator==(const VantrelHydratedAuthState &, const VantrelHydratedAuthState &) = default;
};

class VantrelAuthManager : public QObject
{
    Q_OBJECT
public:
    struct Dependencies
    {
        AuthStore *store = nullptr;
        SignInAttempts *attempts = nullptr;
        // The account endpoints' settings.
        std::shared_ptr<UserDefaults> defaults;
        // Installs the default skills once; empty until the skills installer exists.
        std::function<void()> installDefaultSkills;
        // Refresh when the application becomes active (off in tests that drive it themselves).
        bool followApplicationState = true;
    };

    explicit VantrelAuthManager(Dependencies dependencies, QObject *parent = nullptr);
    ~VantrelAuthManager() override;

    static VantrelAuthManager &shared();

    bool isSignedIn() const { return m_state.isSignedIn; }
    const std::optional<QString> &userEmail() const { return m_state.userEmail; }
    const std::optional<QString> &userId() const { return m_state.userId; }
    const std::optional<QString> &idToken() const { return m_state.idToken; }
    const std::optional<QString> &refreshToken() const { return m_state.refreshToken; }
    const std::optional<QString> &userFirstName() const { return m_userFirstName; }
    const std::optional<QString> &userDisplayName() const { return m_userDisplayName; }
    const IntegrationConnectionStatus &integrations() const { return m_integrations; }
    bool gmailConnected() const { return m_integrations.gmailConnected; }
    bool calendarConnected() const { return m_integrations.calendarConnected; }
    bool outlookMailConnected() const { return m_integrations.outlookMailConnected; }
    bool outlookCalendarConnected() const { return m_integrations.outlookCalendarConnected; }
    bool telegramConnected() const { return m_integrations.telegramConnected; }

    // Reads the store's session; with one, starts an account refresh.
    QCoro::Task<void> hydrateFromAuthStore();
    void syncFromAuthStore(
        const QString &token, const std::optional<QString> &refreshToken, const QString &email, const QString &uid);
    // The signed-out state; also clears the integration flags and the names.
    void resetToSignedOut();
    QCoro::Task<void> signOut();
    // The link's text as received. True when it is a sign-in callback link (consumed, whether
    // or not it signed in); false hands it to the deep links.
    bool handleAuthCallback(const QString &link);
    QCoro::Task<void> refreshAccount();
    // Called by the application-state observer; public so tests can drive it.
    void applicationBecameActive();

    // The link's query items: percent-decoded, "+" kept, items without "=" skipped, the last
    // of a repeated name wins.
    static std::map<QString, QString> queryParams(const QString &query);
    // When the text is exactly "vantrel://auth/callback" (case-sensitive) with an optional
    // query, that query (empty when none); else nothing.
    static std::optional<QString> authCallbackQuery(const QString &link);

    // The state applied in the tests' and views' terms.
    void applyHydratedState(const VantrelHydratedAuthState &state);

Q_SIGNALS:
    // Any observable member changed.
    void changed();
    // An account refresh ended (whatever its outcome).
    void accountRefreshFinished();

private:
    QCoro::Task<void> fetchIntegrationStatus(quint64 generation);
    void applyIntegrationStatus(const IntegrationConnectionStatus &status);
    void setIdToken(const std::optional<QString> &token);
    void startRefresh();

    Dependencies m_deps;
    std::unique_ptr<QNetworkAccessManager> m_network;
    VantrelHydratedAuthState m_state;
    std::optional<QString> m_userFirstName;
    std::optional<QString> m_userDisplayName;
    IntegrationConnectionStatus m_integrations;
};

} // namespace vantrel
