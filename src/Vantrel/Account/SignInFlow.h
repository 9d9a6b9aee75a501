#pragma once
// The browser sign-in as the onboarding sign-in page drives it: start (listener, page address
// with a fresh sign-in state, browser), the waiting flag the page shows, cancel, and the
// completion that stores the account. The onboarding view owns one; the page reads
// `authWaitingForBrowser` and the session store. Main thread only.

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace vantrel {

class AuthCallbackServer;
class AuthStore;
class SignInAttempts;
class UserDefaults;

class SignInFlow : public QObject
{
    Q_OBJECT
public:
    struct Dependencies
    {
        AuthStore *store = nullptr;
        AuthCallbackServer *server = nullptr;
        SignInAttempts *attempts = nullptr;
        // The account endpoints' settings.
        std::shared_ptr<UserDefaults> defaults;
        // Opens the page address in the default browser.
        std::function<bool(const QUrl &)> openUrl;
        // OnboardingController::shouldContinueAfterSignIn.
        std::function<void(bool)> setShouldContinueAfterSignIn;
        // AppState::applyCloudGatewayDefaultsForOnboardingIfNeeded.
        std::function<void()> applyCloudGatewayDefaults;
    };

    explicit SignInFlow(Dependencies dependencies, QObject *parent = nullptr);
    ~SignInFlow() override;

    bool authWaitingForBrowser() const { return m_waiting; }
    // "Sign in with Vantrel" (false) or "Create Free Account" (true).
    void startAuthFlow(bool signUp);
    void cancel();

    // "<site>/auth/login" or "/auth/signup", "?callback=" the loopback callback address,
    // "&source=mac-app" and "&state=" the attempt's state.
    static QUrl signInPageUrl(const QString &siteBase, quint16 port, bool signUp, const QString &state);

Q_SIGNALS:
    void authWaitingForBrowserChanged();

private:
    void setWaiting(bool waiting);

    Dependencies m_deps;
    bool m_waiting = false;
};

} // namespace vantrel
