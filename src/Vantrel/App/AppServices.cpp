#include "AppServices.h"

#include "Vantrel/Account/VantrelAuthManager.h"
#include "Vantrel/State/AppState.h"
#include "Vantrel/StatusItem/StatusItemHooks.h"

#include "Vantrel/ChatPanel/WebChatManager.h"
#include "Vantrel/Connection/ConnectionModeCoordinator.h"
#include "Vantrel/Connection/GatewayConnection.h"
#include "Vantrel/Connection/GatewayConnectivityCoordinator.h"
#include "Vantrel/Connection/GatewayEndpointStore.h"
#include "Vantrel/Connection/RemoteTunnelManager.h"
#include "Vantrel/ExecApprovals/ExecApprovalsSocketServer.h"
#include "Vantrel/ExecApprovalsPrompting/ExecApprovalsGatewayPrompter.h"
#include "Vantrel/Gateway/CLIInstallPrompter.h"
#include "Vantrel/Gateway/GatewayEnvironment.h"
#include "Vantrel/Gateway/GatewayLaunchAgentManager.h"
#include "Vantrel/Gateway/GatewayProcessManager.h"
#include "Vantrel/Gateway/PortGuardian.h"
#include "Vantrel/Health/HealthStore.h"
#include "Vantrel/Health/PresenceReporter.h"
#include "Vantrel/MainWindow/AppWindowRouter.h"
#include "Vantrel/MainWindow/MainWindowPresenter.h"
#include "Vantrel/NodeMode/MacNodeModeCoordinator.h"
#include "Vantrel/Pairing/DevicePairingApprovalPrompter.h"
#include "Vantrel/Pairing/NodePairingApprovalPrompter.h"
#include "Vantrel/Permissions/AutomationBridgeHostCoordinator.h"
#include "Vantrel/PushToTalk/VoicePushToTalkHotkeys.h"
#include "Vantrel/StatusItem/GatewayStatusMenuEnvironment.h"
#include "Vantrel/VoiceWake/VoiceWakeGlobalSettingsSync.h"
#include "VantrelKit/Async/Detached.h"
#include "VantrelKit/Gateway/GatewayErrors.h"
#include "VantrelKit/Lifetime/SharedInstance.h"
#include "VantrelKit/Logging/Logger.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

#include <utility>

namespace vantrel {

AppServices::AppServices(Options options, QObject *parent)
    : QObject(parent)
    , m_options(options)
{
}

AppServices::~AppServices() = default;

ConnectionModeCoordinator &AppServices::coordinator() const
{
    return ConnectionModeCoordinator::shared();
}

ControlChannelState AppServices::menuChannelState(const ControlChannel::ConnectionState &state)
{
    return vantrel::menuChannelState(state);
}

void AppServices::attachStatusItem(StatusItemHooks *hooks)
{
    m_hooks = hooks;
    if (!hooks)
        return;
    auto &manager = GatewayProcessManager::shared();
    hooks->setGatewayProcessStatus(manager.status());
    connect(&manager, &GatewayProcessManager::statusChanged, hooks,
        [hooks] { hooks->setGatewayProcessStatus(GatewayProcessManager::shared().status()); });
    auto &channel = ControlChannel::shared();
    hooks->setControlChannelState(menuChannelState(channel.state()));
    connect(&channel, &ControlChannel::stateChanged, hooks,
        [hooks] { hooks->setControlChannelState(menuChannelState(ControlChannel::shared().state())); });
}

void AppServices::watchState(AppState *state)
{
    if (!state)
        return;
    QPointer<AppState> watched(state);
    connect(state, &AppState::isPausedChanged, this, [this, watched] {
        if (watched)
            pauseChanged(watched);
    });
    connect(state, &AppState::connectionModeChanged, this, [this, watched] {
        if (!watched)
            return;
        const ConnectionMode mode = watched->connectionMode();
        // The pause flag is read when the task runs.
        QTimer::singleShot(0, this, [this, watched, mode] {
            if (watched)
                runDetached(
                    applyConnectionMode(mode, watched->isPaused()), QStringLiteral("App: apply the connection mode"));
        });
        offerCliInstall(QStringLiteral("connection-mode"));
    });
}

void AppServices::pauseChanged(AppState *state)
{
    auto &manager = GatewayProcessManager::shared();
    if (state->connectionMode() == ConnectionMode::local)
        manager.setActive(!state->isPaused());
    else
        manager.stop();
}

QCoro::Task<void> AppServices::applyConnectionMode(ConnectionMode mode, bool paused)
{
    co_await coordinator().apply(mode, paused);
}

QCoro::Task<void> AppServices::sweepPorts(ConnectionMode mode)
{
    if (!m_options.sweepPorts)
        co_return;
    co_await PortGuardian::shared().sweep(mode);
}

void AppServices::showPrimaryWindow()
{
    if (m_accountRestorePending) {
        m_primaryWindowWaiting = true;
        return;
    }
    AppWindowRouter::showPrimaryWindowForCurrentAuthState();
}

void AppServices::holdPrimaryWindowUntilAccountRestored()
{
    m_accountRestorePending = true;
}

void AppServices::accountRestored()
{
    m_accountRestorePending = false;
    if (std::exchange(m_primaryWindowWaiting, false))
        AppWindowRouter::showPrimaryWindowForCurrentAuthState();
}

bool AppServices::showOnboardingInsteadOf(AppWindowRouter::WindowRequest request)
{
    // Until the account is read back, whether onboarding runs is not known yet: the request
    // takes its ordinary road, which waits or routes like the launch does.
    if (m_accountRestorePending)
        return false;
    return AppWindowRouter::showOnboardingInsteadOf(request);
}

bool AppServices::hasVisibleWindow()
{
    // Ordinary windows only: the tray's menus, popups and our panels do not count.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return false;
    const QWindowList windows = QGuiApplication::topLevelWindows();
    return std::any_of(windows.cbegin(), windows.cend(), [](QWindow *window) {
        return window->isVisible() && AppWindowRouter::shouldCloseWindow(AppWindowRouter::factsOf(window, nullptr));
    });
}

void AppServices::toggleChatPanel(const QString &sessionKey)
{
    if (WebChatManager *panel = WebChatManager::current())
        panel->togglePanel(sessionKey);
}

void AppServices::showChat(const QString &sessionKey)
{
    if (WebChatManager *panel = WebChatManager::current())
        panel->show(sessionKey);
    else if (MainWindowPresenter *main = SharedInstance<MainWindowPresenter>::current())
        main->show(sessionKey, false);
}

void AppServices::closeChatPanel()
{
    if (WebChatManager *panel = WebChatManager::current())
        panel->close();
}

void AppServices::resetChatTunnels()
{
    if (WebChatManager *panel = WebChatManager::current())
        panel->resetTunnels();
}

bool AppServices::isChatPanelVisible()
{
    const WebChatManager *panel = WebChatManager::current();
    return panel && panel->isPanelVisible();
}

void AppServices::pushToTalkCommand()
{
    const AppState *state = SharedInstance<AppState>::current();
    VoicePushToTalkKeys *keys = SharedInstance<VoicePushToTalkKeys>::current();
    if (!state || !keys || !state->voicePushToTalkEnabled()) {
        Logger::make(QStringLiteral("voicewake.ptt")).info(QStringLiteral("ptt command ignored: push-to-talk is off"));
        return;
    }
    keys->shortcut().handlePress();
}

void AppServices::startPresenceReporting()
{
    if (auto *reporter = SharedInstance<PresenceReporter>::current())
        reporter->start();
}

void AppServices::stopPresenceReporting()
{
    if (auto *reporter = SharedInstance<PresenceReporter>::current())
        reporter->stop();
}

QCoro::Task<void> AppServices::refreshHealth()
{
    if (HealthStore *store = HealthStore::current())
        co_await store->refresh(true);
}

QCoro::Task<QString> AppServices::mainSessionKey(int timeoutMs)
{
    co_return co_await GatewayConnection::shared().mainSessionKey(timeoutMs);
}

void AppServices::startExecApprovalsServer()
{
    if (auto *server = SharedInstance<ExecApprovalsPromptServer>::current())
        server->start();
}

void AppServices::stopExecApprovalsServer()
{
    if (auto *server = SharedInstance<ExecApprovalsPromptServer>::current())
        server->stop();
}

void AppServices::startGatewayApprovalPrompter()
{
    if (auto *prompter = SharedInstance<ExecApprovalsGatewayPrompter>::current())
        prompter->start();
}

void AppServices::startPairingPrompters()
{
    if (auto *prompter = SharedInstance<NodePairingApprovalPrompter>::current())
        prompter->start();
    if (auto *prompter = SharedInstance<DevicePairingApprovalPrompter>::current())
        prompter->startPushTask();
}

void AppServices::stopPairingPrompters()
{
    if (auto *prompter = SharedInstance<NodePairingApprovalPrompter>::current())
        prompter->stop();
    if (auto *prompter = SharedInstance<DevicePairingApprovalPrompter>::current())
        prompter->stop();
}

void AppServices::startVoiceWakeSync()
{
    if (auto *sync = SharedInstance<VoiceWakeGlobalSettingsSync>::current())
        sync->start();
}

void AppServices::stopVoiceWakeSync()
{
    if (auto *sync = SharedInstance<VoiceWakeGlobalSettingsSync>::current())
        sync->stop();
}

void AppServices::stopGatewayApprovalPrompter()
{
    if (auto *prompter = SharedInstance<ExecApprovalsGatewayPrompter>::current())
        prompter->stop();
}

void AppServices::startNodeMode()
{
    if (auto *coordinator = SharedInstance<MacNodeModeCoordinator>::current())
        coordinator->start();
}

void AppServices::stopNodeMode()
{
    if (auto *coordinator = SharedInstance<MacNodeModeCoordinator>::current())
        runDetached(coordinator->stop(), QStringLiteral("App: stop the coordinator"));
}

void AppServices::activateLocalGateway()
{
    GatewayProcessManager::shared().setActive(true);
}

QCoro::Task<GatewayAgentResult> AppServices::sendAgent(GatewayAgentInvocation invocation)
{
    // The argument is built outside the await (docs/coroutines.md, rule 3).
    auto sending = GatewayConnection::shared().sendAgent(invocation);
    co_return co_await std::move(sending);
}

QCoro::Task<void> AppServices::stopRemoteTunnels()
{
    co_await RemoteTunnelManager::shared().stopAll();
}

QCoro::Task<void> AppServices::shutdownGatewayConnection()
{
    co_await GatewayConnection::shared().shutdown();
}

std::optional<QString> AppServices::disableLaunchAgentWrites()
{
    return GatewayLaunchAgentManager::setLaunchAgentWriteDisabled(ToolContext::current(), true);
}

QCoro::Task<void> AppServices::removeGatewayLaunchAgent()
{
    const ToolContext context = ToolContext::current();
    co_await GatewayLaunchAgentManager::set(
        context, false, QCoreApplication::applicationFilePath(), GatewayEnvironment::gatewayPort(context));
}

// The bridge host follows the "automationBridgeEnabled" setting at launch, on change and at
// termination.
QCoro::Task<void> AppServices::startAutomationBridge()
{
    if (auto *bridge = SharedInstance<AutomationBridgeHostCoordinator>::current())
        co_await bridge->startIfNeeded();
}

QCoro::Task<void> AppServices::stopAutomationBridge()
{
    if (auto *bridge = SharedInstance<AutomationBridgeHostCoordinator>::current())
        co_await bridge->stop();
}

void AppServices::offerCliInstall(const QString &reason)
{
    if (CLIInstallPrompter *prompter = SharedInstance<CLIInstallPrompter>::current())
        prompter->checkAndPromptIfNeeded(reason);
}

bool AppServices::handleAuthCallback(const QString &link)
{
    VantrelAuthManager *auth = SharedInstance<VantrelAuthManager>::current();
    return auth && auth->handleAuthCallback(link);
}

} // namespace vantrel
