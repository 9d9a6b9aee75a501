#pragma once
// The long-lived services that the application starts at launch and stops at termination.
//
// Each call has a no-op default so that the launch and termination order works before the
// services exist; the application wires the real ones as they arrive, tests record the calls.
// Start-up calls are fire-and-forget: a service keeps its own failures.

#include "Vantrel/Support/ConnectionMode.h"

#include "Vantrel/Connection/GatewayRequestRecords.h"
#include "Vantrel/MainWindow/AppWindowRouter.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <optional>

namespace vantrel {

class AppLifecycleServices
{
public:
    virtual ~AppLifecycleServices() = default;

    // Taskbar presence.
    virtual void updateDockVisibility() { }
    // Sign-in changes show the primary window again.
    virtual void observeAuthState() { }
    virtual void removeAuthStateObserver() { }
    // Connection mode (gateway process, tunnel, control channel, gateway connection).
    virtual QCoro::Task<void> applyConnectionMode(ConnectionMode, bool /*paused*/) { co_return; }
    // Node and device pairing prompters.
    virtual void startPairingPrompters() { }
    virtual void stopPairingPrompters() { }
    // Exec approvals: the local socket server and the gateway approval prompter.
    virtual void startExecApprovalsServer() { }
    virtual void stopExecApprovalsServer() { }
    virtual void startGatewayApprovalPrompter() { }
    virtual void stopGatewayApprovalPrompter() { }
    // Node mode.
    virtual void startNodeMode() { }
    virtual void stopNodeMode() { }
    // Trigger-word synchronisation with the gateway.
    virtual void startVoiceWakeSync() { }
    virtual void stopVoiceWakeSync() { }
    // Presence beacon, health, port guard.
    virtual void startPresenceReporting() { }
    virtual void stopPresenceReporting() { }
    virtual QCoro::Task<void> refreshHealth() { co_return; }
    virtual QCoro::Task<void> sweepPorts(ConnectionMode) { co_return; }
    // UI-automation bridge host.
    virtual QCoro::Task<void> startAutomationBridge() { co_return; }
    virtual QCoro::Task<void> stopAutomationBridge() { co_return; }
    // Command-line tool installation offer.
    virtual void offerCliInstall(const QString & /*reason*/) { }
    // Share-to-agent provider.
    virtual void registerShareProvider() { }
    // Chat: the main session key, the chat panel, the main window's chat.
    virtual QCoro::Task<QString> mainSessionKey(int /*timeoutMs*/) { co_return QStringLiteral("main"); }
    virtual void toggleChatPanel(const QString & /*sessionKey*/) { }
    virtual void showChat(const QString & /*sessionKey*/) { }
    virtual void closeChatPanel() { }
    virtual void resetChatTunnels() { }
    virtual bool isChatPanelVisible() { return false; }
    // One press of push-to-talk's command (bound in the desktop's keyboard settings where the
    // desktop has no shortcut service): the first starts talking, the next stops.
    virtual void pushToTalkCommand() { }
    // Windows.
    virtual void showPrimaryWindow() { }
    virtual void showSettingsWindow() { }
    virtual bool hasVisibleWindow() { return false; }
    // A window the user asked for while onboarding runs: onboarding comes forward instead and
    // says why; true when it did (the caller shows nothing more).
    virtual bool showOnboardingInsteadOf(AppWindowRouter::WindowRequest) { return false; }
    // Agent turns of deep links: the local gateway is wanted first, then the turn is sent.
    virtual void activateLocalGateway() { }
    virtual QCoro::Task<GatewayAgentResult> sendAgent(GatewayAgentInvocation)
    {
        GatewayAgentResult result;
        result.error = QStringLiteral("The gateway connection is not available.");
        co_return result;
    }
    // Sign-in callbacks claim their links, given as the text received, before deep links see them.
    virtual bool handleAuthCallback(const QString & /*link*/) { return false; }
    // Remote tunnel and gateway connection.
    virtual QCoro::Task<void> stopRemoteTunnels() { co_return; }
    virtual QCoro::Task<void> shutdownGatewayConnection() { co_return; }
    // Attach-only: forbid writing the gateway's service unit and remove it. An error text on failure.
    virtual std::optional<QString> disableLaunchAgentWrites() { return std::nullopt; }
    virtual QCoro::Task<void> removeGatewayLaunchAgent() { co_return; }
};

} // namespace vantrel
