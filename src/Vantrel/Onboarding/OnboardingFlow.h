#pragma once
// The onboarding window's flow: which pages exist for the connection mode (and whether the
// first chat is offered), which position is shown, whether Next is allowed and what it says,
// Next and Back, the page order's reconciliation when the mode or the first-run need changes,
// the hooks the window calls when it appears, changes and goes away, and the monitors that run
// only while their page is shown. The views are widgets over this object.
//
// Pages have fixed numbers (OnboardingPage); a position indexes the active order. Main thread
// only; the outside world comes in through Dependencies, so the flow runs headless in tests.

#include "Vantrel/Onboarding/OnboardingWizardModel.h"
#include "Vantrel/Support/ConnectionMode.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vantrel {

namespace OnboardingPage {
inline constexpr int welcome = 0;
inline constexpr int connection = 1;
inline constexpr int wizard = 3;
inline constexpr int permissions = 5;
inline constexpr int cli = 6;
inline constexpr int chat = 8;
inline constexpr int ready = 9;
inline constexpr int signIn = 10;
inline constexpr int connectTools = 11;
inline constexpr int voiceInput = 12;
} // namespace OnboardingPage

class OnboardingFlow : public QObject
{
    Q_OBJECT
public:
    struct Dependencies
    {
        std::function<ConnectionMode()> connectionMode;
        std::function<bool()> isSignedIn;
        // The permission monitor's observer count (PermissionMonitor::register/unregister).
        std::function<void()> registerPermissionMonitor;
        std::function<void()> unregisterPermissionMonitor;
        // Gateway discovery, and the probe of the local gateway port that goes with it.
        std::function<void()> startDiscovery;
        std::function<void()> stopDiscovery;
        std::function<void()> refreshLocalGatewayProbe;
        // Clears "continue after sign-in", marks onboarding complete and routes to the main window.
        std::function<void()> finishOnboarding;
        // Sends the opening message of the first chat (at most once per flow).
        std::function<void()> kickoffOnboardingChat;
        // The work each appearance starts: permission states, the command-line tool, the
        // workspace and the first-run need, the preferred gateway.
        std::function<void()> startUp;
        // A quick pass over the connection page starts no discovery.
        std::chrono::milliseconds discoveryStartDelay { 150 };
        OnboardingWizardModel::Dependencies wizard;
    };

    explicit OnboardingFlow(Dependencies dependencies, QObject *parent = nullptr);
    ~OnboardingFlow() override;

    OnboardingWizardModel &wizard() { return *m_wizard; }
    const OnboardingWizardModel &wizard() const { return *m_wizard; }

    // ---- page order ----
    static QList<int> pageOrder(ConnectionMode mode, bool showOnboardingChat);
    QList<int> activeOrder() const;
    ConnectionMode connectionMode() const;
    // Local mode while the workspace still needs its first-run ritual.
    bool showOnboardingChat() const;
    bool needsBootstrap() const { return m_needsBootstrap; }
    // The page at a position, clamped to the order; 0 for an empty order.
    int activePageIndex(int position) const;
    int activePage() const { return activePageIndex(m_currentPage); }
    std::optional<int> wizardPageOrderIndex() const;

    // ---- navigation ----
    int currentPage() const { return m_currentPage; }
    bool isWizardBlocking() const;
    bool canAdvance() const;
    // "Finish" on the last position, else "Next".
    QString buttonTitle() const;
    // A page dot past a page that holds Next back (the sign-in page while signed out, the
    // wizard while it is not done) does nothing: the dots never skip what finishing needs.
    bool isPageDotEnabled(int position) const;
    bool isSignedIn() const;
    // Finish while signed out takes the user to the sign-in page (it cannot finish: the app
    // opens onboarding again until an account is signed in).
    void handleNext();
    void handleBack();
    // A page dot: jumps to the position (ignored when the dot is disabled).
    void selectPosition(int position);
    // Goes to the sign-in page and, once signed in there, Next comes back to the page shown now.
    void goToSignIn();
    // Moves to the position of `previousActivePage` in the active order, else the first later
    // page, else the last position.
    void reconcilePageForModeChange(int previousActivePage);

    // ---- hooks the window calls ----
    void appear();
    void disappear();
    void connectionModeDidChange();
    void authStateDidChange();
    void setNeedsBootstrap(bool needsBootstrap);

    bool monitoringPermissions() const { return m_monitoringPermissions; }
    bool monitoringDiscovery() const { return m_monitoringDiscovery; }

Q_SIGNALS:
    // The position changed; `animated` false for the clamp after a page-order change.
    void currentPageChanged(bool animated);
    // The active order may have changed (mode, first-chat need).
    void pageOrderChanged();
    // Next's state (enabled, title) or the page dots may have changed.
    void navigationChanged();
    // Finishing needs the account: the sign-in page is shown for that reason.
    void signInNeededToFinish();

private:
    void setCurrentPage(int position, bool animated);
    void pageDidChange();
    void updatePermissionMonitoring(int page);
    void updateDiscoveryMonitoring(int page);
    void stopPermissionMonitoring();
    void stopDiscovery();
    void maybeKickoffOnboardingChat(int page);
    void wizardDidChange();

    Dependencies m_deps;
    std::unique_ptr<OnboardingWizardModel> m_wizard;
    int m_currentPage = 0;
    bool m_needsBootstrap = false;
    bool m_monitoringPermissions = false;
    bool m_monitoringDiscovery = false;
    bool m_wizardDone = false;
    // The opening message of the first chat went out; re-armed while the workspace needs it.
    bool m_didAutoKickoff = false;
    // The page the user came to the sign-in page from, to finish: Next goes back there.
    std::optional<int> m_returnAfterSignIn;
    std::optional<ConnectionMode> m_lastMode;
};

} // namespace vantrel
