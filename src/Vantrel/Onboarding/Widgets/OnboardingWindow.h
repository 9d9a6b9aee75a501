#pragma once
// The onboarding window: a fixed 630 × 830 top-level window titled "Welcome to Vantrel" around
// one OnboardingView, dark on VantrelTheme whatever the desktop theme. Its place is saved under
// "VantrelOnboardingWindow" and pulled back on screen when it lies on none. It owns the flow and
// the page dispatcher: each page number becomes its page in the shared page frame.

#include "Vantrel/Onboarding/OnboardingChatKickoff.h"
#include "Vantrel/Onboarding/OnboardingCommandLineTool.h"
#include "Vantrel/Onboarding/OnboardingConnectedServices.h"
#include "Vantrel/Onboarding/OnboardingConnection.h"
#include "Vantrel/Onboarding/OnboardingFlow.h"
#include "Vantrel/Onboarding/OnboardingPermissions.h"
#include "Vantrel/Onboarding/OnboardingWorkspace.h"
#include "Vantrel/StatusItem/MenuContentInputs.h"
#include "Vantrel/Support/Widgets/PromptFrontGuard.h"

#include <QMargins>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QLabel;

namespace vantrel {

namespace chat {
class VantrelChatTransport;
class VantrelChatViewModel;
} // namespace chat

class AppState;
class AuthStore;
class GatewayDiscoveryModel;
class OnboardingView;
class UserDefaults;

class OnboardingWindow : public QWidget
{
    Q_OBJECT
public:
    struct Dependencies
    {
        OnboardingFlow::Dependencies flow;
        // The sign-in page's content (the account issue's page); none gives an empty page.
        std::function<QWidget *()> signInPage;
        // The agent workspace (its path is read when the wizard starts).
        OnboardingWorkspace::Dependencies workspace;
        // The first step of each appearance: PermissionMonitor::checkStatus(force: true).
        std::function<QCoro::Task<void>()> refreshPermissions;
        // Then the command-line tool's status; the command-line tool page installs it.
        OnboardingCommandLineTool::Dependencies cli;
        // The permissions page's monitor and requests (no monitor: every row reads not granted).
        OnboardingPermissions::Dependencies permissions;
        // The first chat's transport (none: an empty first-chat page and no opening message),
        // and how long the opening message waits for the history.
        std::shared_ptr<chat::VantrelChatTransport> chatTransport;
        OnboardingChatKickoff::Options kickoff;
        // The first chat's dots stay still (screenshots).
        bool chatReducesMotion = false;
        std::shared_ptr<UserDefaults> defaults;
        // The connection page's logic (its state is the app state; none: an empty page) and
        // the gateway discovery the window owns while it lives.
        OnboardingConnection::Dependencies connection;
        std::function<std::unique_ptr<GatewayDiscoveryModel>()> makeDiscovery;
        // The account's connected services (connect-tools and ready pages), the account row
        // (none: signed out), the app state of the launch-at-login and voice settings (none: the
        // ready page has no switch and the voice page is empty) and the connected microphones.
        OnboardingConnectedServices::Dependencies services;
        AuthStore *auth = nullptr;
        AppState *appState = nullptr;
        std::function<QList<AudioInputDevice>()> microphones;
        // How long each setup wizard step is shown in front before it takes keys and clicks.
        std::chrono::milliseconds wizardInputGuard = PromptFrontGuard::defaultInterval;
    };

    explicit OnboardingWindow(Dependencies dependencies, QWidget *parent = nullptr);
    ~OnboardingWindow() override;

    OnboardingFlow &flow() { return *m_flow; }
    OnboardingWorkspace &workspace() { return *m_workspace; }
    OnboardingConnection &connection() { return *m_connection; }
    OnboardingCommandLineTool &commandLineTool() { return *m_cli; }
    OnboardingPermissions &permissions() { return *m_permissions; }
    // The first chat's session ("onboarding"); none without a chat transport.
    chat::VantrelChatViewModel *onboardingChatModel() const { return m_chatModel.get(); }
    GatewayDiscoveryModel *discovery() const { return m_discovery.get(); }
    OnboardingView *view() const { return m_view; }
    OnboardingConnectedServices &services() { return *m_services; }

    // The view of a page number inside its frame; an empty page for numbers without one.
    QWidget *pageView(int page);
    // A short plain-text note above the pages, saying why the window came forward (the user
    // asked for another window while onboarding runs); it goes when the page changes.
    void showRequestNote(const QString &note);
    QLabel *requestNote() const { return m_requestNote; }

    static constexpr const char *geometryKey = "VantrelOnboardingWindow";

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QCoro::Task<void> startUp();
    void restorePlacement();
    // The window's size for its screen (the full height where it fits, else the pages scroll)
    // and its frame moved inside the screen's available area. Growing: whether the window may
    // grow (not once the window manager has it: see the definition).
    enum class Growing { allowed, notOnceMapped };
    void fitToScreen(Growing growing = Growing::allowed);
    // Whether the window manager has framed the shown window (its frame margins are known).
    bool hasFrame() const;
    // Fits the window again once it is framed, the first time it is; true when it did.
    bool fitOnceFramed();
    void savePlacement();

    Dependencies m_deps;
    std::unique_ptr<GatewayDiscoveryModel> m_discovery;
    std::unique_ptr<OnboardingWorkspace> m_workspace;
    std::unique_ptr<OnboardingConnection> m_connection;
    std::unique_ptr<OnboardingCommandLineTool> m_cli;
    std::unique_ptr<OnboardingPermissions> m_permissions;
    std::unique_ptr<chat::VantrelChatViewModel> m_chatModel;
    std::unique_ptr<OnboardingFlow> m_flow;
    std::unique_ptr<OnboardingConnectedServices> m_services;
    OnboardingView *m_view;
    QLabel *m_requestNote = nullptr;
    QTimer m_saveTimer;
    bool m_restoring = false;
    bool m_frameFitted = false;
    // The window manager's frame as last read whole: a later reading taken while it rearranges
    // the window does not bring back the guess.
    std::optional<QMargins> m_knownFrame;
};

} // namespace vantrel
