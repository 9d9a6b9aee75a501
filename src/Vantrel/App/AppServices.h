#pragma once
// The application's own services behind the launch and termination order: connection
// modes applied through the
// mode coordinator (which drives the process manager, the tunnel, the gateway connection and
// the control channel), the gateway connection for the main session key and agent turns,
// the port guard and the attach-only marker. Services whose subsystems do not exist yet keep
// the no-op defaults.
//
// Also feeds the tray: the local gateway's status and the control channel's state go to the
// status-item hooks as they change.

#include "AppLifecycleServices.h"

#include "Vantrel/Connection/ControlChannel.h"
#include "Vantrel/StatusItem/StatusMenuEnvironment.h"

#include <QObject>
#include <QPointer>

#include <memory>

namespace vantrel {

class AppState;
class ConnectionModeCoordinator;
class StatusItemHooks;

class AppServices : public QObject, public AppLifecycleServices
{
    Q_OBJECT
public:
    struct Options
    {
        // Tests on a shared machine leave other listeners on the gateway port alone.
        bool sweepPorts = true;
        // Whether local mode may install the gateway's service. Tests that own their gateway
        // say no: the process manager reads the test program's arguments, not the app's.
        // (The composition root builds the mode coordinator to match.)
        bool ensureLaunchAgent = true;
    };

    explicit AppServices(Options options, QObject *parent = nullptr);
    AppServices()
        : AppServices(Options {})
    {
    }
    ~AppServices() override;

    // The tray shows the local gateway's status and the control channel's state.
    void attachStatusItem(StatusItemHooks *hooks);
    // The scene's reactions: a pause (un)wants the local gateway; a new mode is applied.
    void watchState(AppState *state);

    static ControlChannelState menuChannelState(const ControlChannel::ConnectionState &state);

    QCoro::Task<void> applyConnectionMode(ConnectionMode mode, bool paused) override;
    QCoro::Task<void> sweepPorts(ConnectionMode mode) override;
    QCoro::Task<QString> mainSessionKey(int timeoutMs) override;
    void activateLocalGateway() override;
    QCoro::Task<GatewayAgentResult> sendAgent(GatewayAgentInvocation invocation) override;
    QCoro::Task<void> stopRemoteTunnels() override;
    QCoro::Task<void> shutdownGatewayConnection() override;
    std::optional<QString> disableLaunchAgentWrites() override;
    QCoro::Task<void> removeGatewayLaunchAgent() override;
    void startExecApprovalsServer() override;
    void stopExecApprovalsServer() override;
    void startGatewayApprovalPrompter() override;
    void stopGatewayApprovalPrompter() override;
    void startPairingPrompters() override;
    void stopPairingPrompters() override;
    void startVoiceWakeSync() override;
    void stopVoiceWakeSync() override;
    void startNodeMode() override;
    void stopNodeMode() override;
    // The presence reporter's beacon loop and the health store's launch refresh.
    void startPresenceReporting() override;
    // The primary window routing: the main window or onboarding.
    void showPrimaryWindow() override;
    // While the account is read back from the keyring, whether someone is signed in is not known:
    // a primary window asked for meanwhile is shown once it is, so that a signed-in account does
    // not see onboarding first.
    void holdPrimaryWindowUntilAccountRestored();
    void accountRestored();
    bool hasVisibleWindow() override;
    bool showOnboardingInsteadOf(AppWindowRouter::WindowRequest request) override;
    // The chat panel's manager; the main window when there is none.
    void toggleChatPanel(const QString &sessionKey) override;
    void showChat(const QString &sessionKey) override;
    void closeChatPanel() override;
    void resetChatTunnels() override;
    bool isChatPanelVisible() override;
    // Push-to-talk's toggle, while push-to-talk is switched on.
    void pushToTalkCommand() override;
    void stopPresenceReporting() override;
    QCoro::Task<void> refreshHealth() override;
    QCoro::Task<void> startAutomationBridge() override;
    QCoro::Task<void> stopAutomationBridge() override;
    // Sign-in callback links go to the account manager.
    bool handleAuthCallback(const QString &link) override;
    void offerCliInstall(const QString &reason) override;

private:
    void pauseChanged(AppState *state);
    ConnectionModeCoordinator &coordinator() const;

    Options m_options;
    QPointer<StatusItemHooks> m_hooks;
    bool m_accountRestorePending = false;
    bool m_primaryWindowWaiting = false;
};

} // namespace vantrel
