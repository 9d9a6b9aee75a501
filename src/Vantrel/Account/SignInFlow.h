#pragma once
// The browser sign-in as the onboarding sign-in page drives it: start (listener, page address
// with a fresh sign-in state, browser), the waiting flag the page shows, cancel, and the
// completion that stores the account. The onboarding view owns one; the page reads
// `authWaitingForBrowser` and the session store. Main thread only.
//
// When no browser opens (no opener could start, or it reported a failure later), the flow
// keeps waiting and says so: `browserUnavailable` turns on and `signInLink` hands the page
// the address to copy into a browser on this computer. The address holds the attempt's
// one-time state, so it reaches the log only at debug level.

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
        // Opens the page address in the default browser: false when nothing could be started;
        // `failedLater` runs when the opener that started reports a failure.
        std::function<bool(const QUrl &url, std::function<void()> failedLater)> openUrl;
        // OnboardingController::shouldContinueAfterSignIn.
        std::function<void(bool)> setShouldContinueAfterSignIn;
        // AppState::applyCloudGatewayDefaultsForOnboardingIfNeeded.
        std::function<void()> applyCloudGatewayDefaults;
    };

    explicit SignInFlow(Dependencies dependencies, QObject *parent = nullptr);
    ~SignInFlow() override;

    bool authWaitingForBrowser() const { return m_waiting; }
    // No browser could be opened for the running attempt.
    bool browserUnavailable() const { return m_browserUnavailable; }
    // The running attempt's page address; empty when none runs.
    QUrl signInLink() const { return m_waiting ? m_link : QUrl(); }
    // "Sign in with Vantrel" (false) or "Create Free Account" (true).
    void startAuthFlow(bool signUp);
    void cancel();

    // "<site>/auth/login" or "/auth/signup", "?callback=" the loopback callback address,
    // "&source=mac-app" and "&state=" the attempt's state.
    static QUrl signInPageUrl(const QString &siteBase, quint16 port, bool signUp, const QString &state);

Q_SIGNALS:
    void authWaitingForBrowserChanged();
    void browserUnavailableChanged();

private:
    void setWaiting(bool waiting);
    void setBrowserUnavailable(bool unavailable);

    Dependencies m_deps;
    bool m_waiting = false;
    bool m_browserUnavailable = false;
    QUrl m_link;
    quint64 m_attempt = 0; // counts starts, so a late failure of an older attempt is ignored
};

} // namespace vantrel
