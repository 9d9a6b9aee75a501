#include "AppRoot.h"

#include "AppDeepLinkEnvironment.h"
#include "AppDelegate.h"
#include "AppLifecycleServices.h"
#include "AppServices.h"
#include "AppStateShellServices.h"
#include "SettingsPanesRegistration.h"
#include "VantrelApp.h"

#include "Vantrel/Account/AuthCallbackServer.h"
#include "Vantrel/Account/AuthStore.h"
#include "Vantrel/Account/SignInAttempts.h"
#include "Vantrel/Account/SignInFlow.h"
#include "Vantrel/Account/VantrelAuthManager.h"
#include "Vantrel/AccountSettings/Widgets/SignInPage.h"
#include "Vantrel/AccountSettings/Widgets/VantrelConsumerSettingsView.h"
#include "Vantrel/Canvas/CanvasNodeCommands.h"
#include "Vantrel/Canvas/CanvasPanelManager.h"
#include "Vantrel/Channels/ChannelsStore.h"
#include "Vantrel/Chat/ChatHtmlArtifact.h"
#include "Vantrel/Chat/MacGatewayChatTransport.h"
#include "Vantrel/ChatPanel/WebChatManager.h"
#include "Vantrel/ChatPanel/Widgets/WebChatPanel.h"
#include "Vantrel/Config/ConfigStore.h"
#include "Vantrel/Connection/ChatPanelTunnels.h"
#include "Vantrel/Connection/ConnectionModeCoordinator.h"
#include "Vantrel/Connection/ConnectionModeSource.h"
#include "Vantrel/Connection/ConnectionWiring.h"
#include "Vantrel/Connection/ControlChannel.h"
#include "Vantrel/Connection/GatewayConnection.h"
#include "Vantrel/Connection/GatewayConnectivityCoordinator.h"
#include "Vantrel/Connection/GatewayEndpointStore.h"
#include "Vantrel/Dictation/InlineSpeechRecognizer.h"
#include "Vantrel/Discovery/GatewayDiscoveryLiveSearches.h"
#include "Vantrel/ExecApprovals/ExecApprovalsSocketServer.h"
#include "Vantrel/ExecApprovals/ExecHostExecutor.h"
#include "Vantrel/ExecApprovalsPrompting/ExecApprovalsDefaultsAdapter.h"
#include "Vantrel/ExecApprovalsPrompting/ExecApprovalsGatewayPrompter.h"
#include "Vantrel/ExecApprovalsPrompting/SkillBinsCache.h"
#include "Vantrel/ExecApprovalsPrompting/Widgets/ExecApprovalPromptDialog.h"
#include "Vantrel/Gateway/GatewayEnvironment.h"
#include "Vantrel/Gateway/GatewayProcessManager.h"
#include "Vantrel/Gateway/PortGuardian.h"
#include "Vantrel/GeneralPane/GeneralSettingsModel.h"
#include "Vantrel/GeneralPane/Widgets/CLIInstallPromptBox.h"
#include "Vantrel/Health/HealthStore.h"
#include "Vantrel/Health/HeartbeatStore.h"
#include "Vantrel/Health/PresenceReporter.h"
#include "Vantrel/Instances/InstancesStore.h"
#include "Vantrel/Logging/AppLogBackend.h"
#include "Vantrel/MainWindow/AppWindowRouter.h"
#include "Vantrel/MainWindow/AskVantrelService.h"
#include "Vantrel/MainWindow/OnboardingController.h"
#include "Vantrel/MainWindow/Widgets/MainWindowTabContent.h"
#include "Vantrel/MainWindow/Widgets/VantrelHistoryView.h"
#include "Vantrel/MainWindow/Widgets/VantrelMainWindowController.h"
#include "Vantrel/NodeMode/MacNodeModeCoordinator.h"
#include "Vantrel/Onboarding/Widgets/OnboardingWindow.h"
#include "Vantrel/Overlay/NotifyOverlayController.h"
#include "Vantrel/Overlay/Widgets/NotifyOverlayPanel.h"
#include "Vantrel/Pairing/DevicePairingApprovalPrompter.h"
#include "Vantrel/Pairing/NodePairingApprovalPrompter.h"
#include "Vantrel/Pairing/Widgets/MessageBoxAlertPresenter.h"
#include "Vantrel/Permissions/AutomationBridgeHostCoordinator.h"
#include "Vantrel/Permissions/LocationPermissionRequester.h"
#include "Vantrel/Permissions/PermissionManager.h"
#include "Vantrel/Permissions/PermissionMonitor.h"
#include "Vantrel/Platform/AudioInputDeviceObserver.h"
#include "Vantrel/Platform/AudioInputDevices.h"
#include "Vantrel/Platform/DesktopLinkHandler.h"
#include "Vantrel/Platform/DesktopUrlOpener.h"
#include "Vantrel/Platform/DockPresenceSink.h"
#include "Vantrel/Platform/FreedesktopNotifier.h"
#include "Vantrel/Platform/KeyringHelperKeychainBackend.h"
#include "Vantrel/Platform/NetworkAddressWatch.h"
#include "Vantrel/Platform/ProcessInfoSupport.h"
#include "Vantrel/Platform/QtSoundEffectBackend.h"
#include "Vantrel/Platform/QtStreamingAudioPlayers.h"
#include "Vantrel/Platform/ReduceMotionSetting.h"
#include "Vantrel/Platform/SessionType.h"
#include "Vantrel/Platform/UserDefaults.h"
#include "Vantrel/Platform/VideoInputDevices.h"
#include "Vantrel/PushToTalk/VoicePushToTalk.h"
#include "Vantrel/PushToTalk/VoicePushToTalkHotkeys.h"
#include "Vantrel/Remote/RemoteGatewayProbe.h"
#include "Vantrel/Remote/SSHControlTunnelManager.h"
#include "Vantrel/Remote/TailscaleService.h"
#include "Vantrel/Shell/DeepLinkHandler.h"
#include "Vantrel/Shell/DesktopShortcutHotkeyBackend.h"
#include "Vantrel/Shell/DockIconManager.h"
#include "Vantrel/Shell/GlobalHotkey.h"
#include "Vantrel/Shell/LaunchAgentManager.h"
#include "Vantrel/Shell/NotificationManager.h"
#include "Vantrel/Shell/TerminationSignalWatcher.h"
#include "Vantrel/Skills/DefaultSkillsInstaller.h"
#include "Vantrel/State/AppState.h"
#include "Vantrel/State/VisibleChatSession.h"
#include "Vantrel/StatusItem/GatewayStatusMenuEnvironment.h"
#include "Vantrel/StatusItem/StatusItemHooks.h"
#include "Vantrel/StatusItem/Widgets/StatusItemController.h"
#include "Vantrel/Support/AppQuit.h"
#include "Vantrel/Support/FileNotices.h"
#include "Vantrel/Support/SettingsTabRouter.h"
#include "Vantrel/Support/Widgets/SettingsPaneRegistry.h"
#include "Vantrel/Talk/TalkModeController.h"
#include "Vantrel/Talk/TalkModeRuntime.h"
#include "Vantrel/Talk/TalkOverlayController.h"
#include "Vantrel/Talk/Widgets/TalkOverlayPanel.h"
#include "Vantrel/Tasks/CronJobsStore.h"
#include "Vantrel/Tasks/Widgets/CronSettings.h"
#include "Vantrel/Usage/AgentEventStore.h"
#include "Vantrel/VoiceOverlay/VoiceSessionCoordinator.h"
#include "Vantrel/VoiceOverlay/VoiceWakeSessionBridge.h"
#include "Vantrel/VoiceOverlay/Widgets/VoiceWakeOverlayWindow.h"
#include "Vantrel/VoiceWake/VoiceWakeGlobalSettingsSync.h"
#include "Vantrel/VoiceWake/VoiceWakeRuntime.h"
#include "VantrelDiscovery/GatewayDiscoveryModel.h"
#include "VantrelKit/Async/Detached.h"
#include "VantrelKit/Lifetime/SharedInstance.h"
#include "VantrelKit/Logging/Logger.h"
#include "VantrelKit/Platform/HeapRelease.h"
#include "VantrelKit/Platform/KeychainBackend.h"
#include "VantrelKit/Platform/LazySpeechSynthesizerEngine.h"
#include "VantrelKit/Platform/QtSpeechSynthesizerEngine.h"
#include "VantrelKit/Security/GatewayTLSStore.h"
#include "VantrelKit/Talk/TalkSystemSpeechSynthesizer.h"

#include <QCoreApplication>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>

#include <atomic>
#include <chrono>

namespace vantrel {

namespace {

// Restores the signed-in account from the keyring, then lets the manager mirror it. The primary
// window waits for the first part: which window it is depends on it.
QCoro::Task<void> restoreAccount(
    QPointer<AuthStore> store, QPointer<VantrelAuthManager> manager, QPointer<AppServices> services)
{
    {
        // Whatever ends the restore, the window is not held any longer.
        const auto restored = qScopeGuard([services] {
            if (services)
                services->accountRestored();
        });
        if (store)
            co_await store->restore();
    }
    if (manager)
        co_await manager->hydrateFromAuthStore();
}

void startAccountRestore(AuthStore &store, VantrelAuthManager &manager, AppServices &services)
{
    services.holdPrimaryWindowUntilAccountRestored();
    runDetached(restoreAccount(QPointer<AuthStore>(&store), QPointer<VantrelAuthManager>(&manager),
                    QPointer<AppServices>(&services)),
        QStringLiteral("Account: restore the signed-in account"));
}

} // namespace

template<typename T> T &AppRoot::own(std::unique_ptr<T> object)
{
    T *raw = object.get();
    // A root made inside a test hands back the test's own instance when it goes.
    T *previous = SharedInstance<T>::current();
    SharedInstance<T>::install(raw);
    std::shared_ptr<T> owned(std::move(object));
    atTeardown([owned, previous]() mutable {
        if (SharedInstance<T>::current() == owned.get())
            SharedInstance<T>::install(previous);
        owned.reset();
    });
    return *raw;
}

template<typename T> void AppRoot::share(T &instance)
{
    auto installed = std::make_shared<typename SharedInstance<T>::Scoped>(instance);
    atTeardown([installed]() mutable { installed.reset(); });
}

void AppRoot::atTeardown(std::function<void()> step)
{
    m_teardown.push_back(std::move(step));
}

void AppRoot::setUpTalkMode(AppState &state)
{
    // The system voice: the speech service is first touched when something is spoken.
    TalkSystemSpeechSynthesizer &systemVoice = own(std::make_unique<TalkSystemSpeechSynthesizer>(
        std::make_unique<LazySpeechSynthesizerEngine>([] { return std::make_unique<QtSpeechSynthesizerEngine>(); })));
    TalkOverlayController &overlay = own(std::make_unique<TalkOverlayController>());
    auto *pcmPlayer = new QtPcmStreamPlayer(&overlay);
    auto *mp3Player = new QtMp3StreamPlayer(&overlay);
    TalkModeRuntime::Dependencies deps
        = TalkModeRuntime::live(&GatewayConnection::shared(), &systemVoice, pcmPlayer, mp3Player);
    deps.permissionsGranted = [] { return RootStateServices().voicePermissionsGranted(); };
    deps.localeID = [&state] { return state.voiceWakeLocaleID(); };
    VisibleChatSession &visible = SharedInstance<VisibleChatSession>::get();
    deps.visibleSession.isChatPanelVisible = [&visible] { return visible.isChatPanelVisible(); };
    deps.visibleSession.chatPanelSessionKey = [&visible] { return visible.chatPanelSessionKey(); };
    deps.visibleSession.mainWindowSessionKey = [&visible] { return visible.mainWindowSessionKey(); };
    deps.setSeamColor = [&state](const std::optional<QString> &hex) { state.setSeamColorHex(hex); };
    deps.updatePhase = [](TalkModePhase phase) {
        if (auto *talk = SharedInstance<TalkModeController>::current())
            talk->updatePhase(phase);
    };
    deps.updateLevel = [&overlay](double level) { overlay.updateLevel(level); };
    deps.reportProblem = [&overlay](const QString &problem) { overlay.updateNotice(problem); };
    TalkModeRuntime &runtime = own(std::make_unique<TalkModeRuntime>(std::move(deps)));
    TalkModeController &controller
        = own(std::make_unique<TalkModeController>(TalkModeController::Dependencies { &overlay, &runtime,
            [&state] { return state.talkEnabled(); }, [&state](bool enabled) { return state.setTalkEnabled(enabled); },
            [](bool enabled, QString phase) { return RootStateServices().talkMode(enabled, std::move(phase)); } }));
    auto panel = std::make_shared<std::unique_ptr<TalkOverlayPanel>>();
    overlay.setSurfaceFactory([this, panel, &overlay, &state, &controller]() -> TalkOverlaySurface * {
        TalkOverlayPanel::Surroundings surroundings;
        // The orb keeps clear of the tray icon, which a panel without a strut leaves in its corner.
        surroundings.trayIcon = [this]() -> std::optional<QRect> {
            return m_app ? m_app->statusItem().statusButtonScreenRect() : std::nullopt;
        };
        *panel = std::make_unique<TalkOverlayPanel>(
            &overlay, [&state] { return state.seamColorHex(); }, &controller, std::move(surroundings));
        return panel->get();
    });
    atTeardown([panel, &overlay] {
        overlay.setSurfaceFactory({});
        panel->reset();
    });
}

AppRoot::AppRoot(Options options)
{
    VantrelLogging::bootstrapIfNeeded();
    if (options.keychain)
        KeychainBackend::setShared(options.keychain);
    // Pins stored by older versions move into the keychain on first use.
    GatewayTLSStore::useLegacySettingsSuite();

    // Platform and the local gateway's runtime.
    own<SoundEffectBackend>(std::make_unique<QtSoundEffectBackend>());
    own<ReduceMotionSetting>(std::make_unique<DesktopReduceMotionSetting>(DesktopReduceMotionSetting::live()));
    own(std::make_unique<NetworkAddressWatch>());
    // Web and mail links opened through Qt go to the desktop's opener, else to $BROWSER.
    own(std::make_unique<DesktopLinkHandler>()).install();
    own(std::make_unique<PortGuardian>(PortGuardian::Options {}));
    own(std::make_unique<GatewayProcessManager>(GatewayProcessManager::Dependencies {}));
    own(std::make_unique<ConfigStore>(nullptr, nullptr));

    // The appearance the user chose in General shows from the first window on.
    GeneralSettingsModel::applyStoredAppearance(*UserDefaults::standard());

    // The state store, and the dock presence it updates.
    DockIconManager &dock
        = own(std::make_unique<DockIconManager>(UserDefaults::standard(), DockPresenceSink::makeDefault()));
    // Back in the tray: what the closed windows freed (their deferred deletes done by then) goes
    // back to the system instead of staying resident while the app idles, some 4 MiB.
    QObject::connect(&dock, &DockIconManager::lastRealWindowGone, &dock,
        [&dock] { QTimer::singleShot(std::chrono::seconds(3), &dock, [] { releaseFreedHeap(); }); });
    // The audio and video inputs, listed off the main thread from their first reader on.
    own(std::make_unique<AudioInputDevices>());
    own(std::make_unique<VideoInputDevices>());
    AppStateDependencies stateDeps;
    stateDeps.defaults = UserDefaults::standard();
    stateDeps.services = std::make_shared<RootStateServices>();
    stateDeps.config = GatewayConfigAccess::file();
    stateDeps.execApprovals = std::make_shared<ExecApprovalsDefaultsAdapter>();
    AppState &state = own(std::make_unique<AppState>(false, std::move(stateDeps)));
    share<ConnectionModeSource>(state);
    // Which chat the user looks at: the chat views report it, approvals and talk mode read it.
    own(std::make_unique<VisibleChatSession>());
    // Which settings pane was asked for, from the menu, notices and deep links.
    own(std::make_unique<SettingsTabRouter>());
    own(std::make_unique<SettingsWindowOpener>());

    // Remote access: the owner of the SSH control tunnel the connection asks for.
    own<RemoteTunnelManaging>(std::make_unique<SSHControlTunnelManager>());
    own(std::make_unique<TailscaleService>());

    // The connection side, each piece over the ones before it.
    own(std::make_unique<GatewayEndpointStore>(GatewayEndpointStore::Deps::live()));
    own(std::make_unique<GatewayConnection>([] { return GatewayEndpointStore::shared().requireConfig(); }, std::nullopt,
        GatewayConnection::Environment::live()));
    own(std::make_unique<ControlChannel>(ControlChannel::Dependencies {}));
    own(std::make_unique<GatewayConnectivityCoordinator>(GatewayConnectivityCoordinator::Dependencies {}));
    ConnectionModeCoordinator::Dependencies modeDeps;
    if (!options.sweepPorts)
        modeDeps.sweepPorts = [](ConnectionMode) -> QCoro::Task<void> { co_return; };
    if (!options.ensureLaunchAgent)
        modeDeps.ensureLaunchAgentEnabledIfNeeded = []() -> QCoro::Task<void> { co_return; };
    own(std::make_unique<ConnectionModeCoordinator>(std::move(modeDeps)));
    atTeardown([wiring = ConnectionWiring::installLive()]() mutable { wiring.reset(); });

    // The gateway's messaging channels and the configuration draft; it polls only while a
    // settings tab that shows channels asks it to.
    own(std::make_unique<ChannelsStore>(
        ChannelsStore::Dependencies { &GatewayConnection::shared(), &ConfigStore::shared(), &state }, false));
    // The default skills are put in place (once per user) when the control channel first
    // connects in this run.
    {
        ControlChannel &control = ControlChannel::shared();
        QObject::connect(&control, &ControlChannel::stateChanged, &control, [&control, fired = false]() mutable {
            if (fired || control.state().kind != ControlChannel::ConnectionState::Kind::connected)
                return;
            fired = true;
            DefaultSkillsInstaller::installIfNeeded();
        });
    }
    // Exec approvals: the dialog, the skill bins, the socket's executor and server, the
    // gateway's approval prompter. The launch order starts them (server, then prompter).
    auto approvalDialogs = std::make_shared<ExecApprovalDialogPresenter>();
    atTeardown([approvalDialogs]() mutable { approvalDialogs.reset(); });
    SkillBinsCache &skillBins = own(std::make_unique<SkillBinsCache>(SkillBinsCache::Environment::live()));
    // Asked when a command wants the screen; the permission manager comes later in the order.
    auto screenRecordingGranted = []() -> QCoro::Task<bool> {
        PermissionManager *permissions = SharedInstance<PermissionManager>::current();
        if (!permissions)
            co_return false;
        const QList<Capability> wanted { Capability::screenRecording };
        const PermissionStatusMap granted = co_await permissions->status(wanted);
        co_return isGranted(granted, Capability::screenRecording);
    };
    auto executor = std::make_shared<ExecHostExecutor>(
        ExecHostExecutor::Dependencies { approvalDialogs.get(), &skillBins, screenRecordingGranted, {} });
    atTeardown([executor]() mutable { executor.reset(); });
    own(std::make_unique<ExecApprovalsPromptServer>(ExecApprovalsPromptServer::Handlers {
        [approvalDialogs](ExecApprovalPromptRequest request) { return approvalDialogs->prompt(std::move(request)); },
        [executor](ExecHostRequest request) { return executor->handle(std::move(request)); } }));
    own(std::make_unique<ExecApprovalsGatewayPrompter>(
        ExecApprovalsGatewayPrompter::Environment::live(approvalDialogs.get())));
    // What the control channel feeds and the status surfaces read: recent agent events, the
    // gateway's health (polled every 60 s), its last heartbeat, and this machine's beacons.
    AgentEventStore &agentEvents = own(std::make_unique<AgentEventStore>());
    share<AgentEventSink>(agentEvents);
    HealthStore::Dependencies healthDeps;
    healthDeps.pollingLoop = true;
    healthDeps.localEndpointHostLabel
        = [] { return GatewayConnectivityCoordinator::shared().localEndpointHostLabel(); };
    HealthStore &health = own(std::make_unique<HealthStore>(std::move(healthDeps)));
    own(std::make_unique<HeartbeatStore>(HeartbeatStore::Dependencies {}));
    PresenceReporter &presence = own(std::make_unique<PresenceReporter>(PresenceReporter::Dependencies {}));
    share<PresenceBeacon>(presence);
    // Pairing approvals: one alert presenter, the node and the device prompter (started by the
    // launch sequence).
    auto pairingAlerts = std::make_shared<MessageBoxAlertPresenter>();
    atTeardown([pairingAlerts]() mutable { pairingAlerts.reset(); });
    const PairingEnvironment pairing { &GatewayConnection::shared(), pairingAlerts.get(), livePairingSleep() };
    NodePairingApprovalPrompter::Environment nodePairing;
    nodePairing.pairing = pairing;
    nodePairing.notificationsAuthorized = &NodePairingApprovalPrompter::notificationServiceOnSessionBus;
    nodePairing.notify = [](QString title, QString body) -> QCoro::Task<void> {
        co_await NotificationManager().send(title, body, std::nullopt, NotificationPriority::active);
    };
    nodePairing.silent = NodeSilentApprovalSettings::live();
    NodePairingApprovalPrompter &nodePrompter
        = own(std::make_unique<NodePairingApprovalPrompter>(std::move(nodePairing)));
    DevicePairingApprovalPrompter &devicePrompter = own(std::make_unique<DevicePairingApprovalPrompter>(pairing));

    // The app's services; the coordinator reconnects the control channel whenever the
    // endpoint moves, from the start.
    m_services = std::make_shared<AppServices>(AppServices::Options { options.sweepPorts, options.ensureLaunchAgent });
    atTeardown([this] { m_services.reset(); });
    m_services->watchState(&state);
    GatewayConnectivityCoordinator::shared().start();
    // Tailscale's state once at launch; its settings card refreshes it while shown.
    runDetached(TailscaleService::shared().checkTailscaleStatus(), QStringLiteral("Tailscale: check tailscale status"));

    // The status menu over the gateway connection; its commands reach the app once it exists.
    const std::shared_ptr<AppServices> services = m_services;
    GatewayStatusMenuEnvironment::Hooks hooks;
    hooks.controlChannel = &ControlChannel::shared();
    hooks.health = &health;
    hooks.localEndpointHostLabel = [] { return GatewayConnectivityCoordinator::shared().localEndpointHostLabel(); };
    hooks.openMainWindow = [services](bool resetToChat) {
        if (MainWindowPresenter *main = SharedInstance<MainWindowPresenter>::current())
            main->show(std::nullopt, resetToChat);
        else
            services->showPrimaryWindow();
    };
    hooks.openSettings = [this] {
        if (m_app)
            m_app->delegate().showSettingsWindow();
        openSettings(std::nullopt);
    };
    // The status menu's chat entry shows the panel on the main session and never hides it.
    hooks.showQuickChat = [] {
        if (WebChatManager *chatPanel = WebChatManager::current())
            chatPanel->showPanel();
    };
    hooks.quit = [] { requestAppQuit(); };
    // Push-to-talk's keys, made below; the menu switches them (test runs are guarded there).
    hooks.setPushToTalkHotkeyEnabled = [](bool enabled) {
        if (auto *keys = SharedInstance<VoicePushToTalkKeys>::current())
            keys->hotkey().setEnabled(enabled);
    };
    hooks.setPushToTalkShortcutsRegistered = [](bool enabled) {
        if (auto *keys = SharedInstance<VoicePushToTalkKeys>::current())
            keys->shortcut().setEnabled(enabled);
    };
    hooks.nodePairingPending = [&nodePrompter] { return nodePrompter.pendingCount(); };
    hooks.nodePairingRepairs = [&nodePrompter] { return nodePrompter.pendingRepairCount(); };
    hooks.devicePairingPending = [&devicePrompter] { return devicePrompter.pendingCount(); };
    hooks.devicePairingRepairs = [&devicePrompter] { return devicePrompter.pendingRepairCount(); };
    hooks.reviewNodePairing = [&nodePrompter] { nodePrompter.reviewPending(); };
    hooks.reviewDevicePairing = [&devicePrompter] { devicePrompter.reviewPending(); };
    std::shared_ptr<GatewayStatusMenuEnvironment> menu
        = makeGatewayStatusMenuEnvironment(GatewayConnection::shared(), state, std::move(hooks));
    atTeardown([menu]() mutable { menu.reset(); });

    // The shell's services.
    own(std::make_unique<DeepLinkHandler>(makeAppDeepLinkEnvironment(services), nullptr));
    if (options.installSignalWatcher) {
        own(std::make_unique<TerminationSignalWatcher>(
            TerminationSignalWatcher::Hooks { [services] { services->stopPairingPrompters(); },
                [] { requestAppQuit(); }, {}, std::chrono::milliseconds(3000) }));
    }
    // On a Wayland session the desktop binds the app's global keys: one set of shortcuts for the
    // chat's hot key and push-to-talk, made before either.
    DesktopShortcuts *desktopShortcuts = nullptr;
    if (options.registerHotkey && isWaylandSession())
        desktopShortcuts = &own(std::make_unique<DesktopShortcuts>(DesktopShortcuts::live()));
    if (options.registerHotkey) {
        const DesktopShortcutRoutes routes = GlobalHotkey::desktopRoutes();
        own(std::make_unique<GlobalHotkey>(GlobalHotkey::makePlatformBackend(desktopShortcuts, &routes)));
    }
    own(std::make_unique<NotifyOverlayController>(std::make_unique<NotifyOverlayPanel>()));
    // The one connected-instances list; the settings pane that shows it starts and stops it.
    own(std::make_unique<InstancesStore>(InstancesStore::Dependencies {}));

    // Permissions, their monitor, and the automation bridge host.
    PermissionManager &permissions = own(std::make_unique<PermissionManager>(PermissionManager::live()));
    own(std::make_unique<LocationPermissionRequester>(
        LocationPermissionRequester::Dependencies { permissions.dependencies().backends.get(Capability::location),
            [] { PermissionManager::openSystemSettings(Capability::location); } }));
    own(std::make_unique<PermissionMonitor>(PermissionMonitor::live()));
    own(std::make_unique<AutomationBridgeHostCoordinator>(AutomationBridgeHostCoordinator::live()));
    // Voice wake: the always-on listener and the trigger list's sync with the gateway (the
    // launch sequence starts the sync, termination stops it).
    VoiceWakeRuntime::Dependencies voiceWakeDeps = VoiceWakeRuntime::live();
    voiceWakeDeps.permissionsGranted = [] { return RootStateServices().voicePermissionsGranted(); };
    VoiceWakeRuntime &voiceWake = own(std::make_unique<VoiceWakeRuntime>(std::move(voiceWakeDeps)));
    own(std::make_unique<VoiceWakeGlobalSettingsSync>(VoiceWakeGlobalSettingsSync::Environment::live()));
    // Voice sessions: a capture shows live in the transcript overlay and its final text goes
    // to the chat panel (made below), which sends it 0.6 s later.
    VoiceWakeOverlayController &voiceOverlay = own(std::make_unique<VoiceWakeOverlayController>(
        VoiceWakeOverlayController::live(), &VoiceWakeOverlayWindow::make));
    VoiceSessionCoordinator::Dependencies voiceSessionDeps = VoiceSessionCoordinator::live();
    voiceSessionDeps.showPanelWithMessage
        = [](const QString &message, double autoSendAfter, const VoiceSessionCoordinator::AnchorProvider &anchor) {
              if (auto *panel = SharedInstance<WebChatManager>::current())
                  panel->showPanelWithMessage(message, autoSendAfter, anchor);
          };
    voiceSessionDeps.refreshRuntime = [&voiceWake] {
        if (auto *appState = SharedInstance<AppState>::current())
            voiceWake.refresh(VoiceWakeRuntime::settingsOf(*appState));
    };
    VoiceSessionCoordinator &voiceSessions
        = own(std::make_unique<VoiceSessionCoordinator>(voiceOverlay, std::move(voiceSessionDeps)));
    voiceWake.setSessionHooks(VoiceWakeSessionBridge::hooks(voiceSessions));
    atTeardown([&voiceWake] { voiceWake.setSessionHooks({}); });
    // Push-to-talk: its capture (voice wake pauses meanwhile) and its keys on their own
    // X connection, or the desktop's shortcuts on Wayland (nothing is grabbed offscreen).
    own(std::make_unique<VoicePushToTalk>(VoicePushToTalk::live()));
    const DesktopShortcutRoutes pushToTalkRoutes = VoicePushToTalkKeys::desktopRoutes();
    own(std::make_unique<VoicePushToTalkKeys>(options.registerHotkey
            ? GlobalHotkey::makePlatformBackend(desktopShortcuts, &pushToTalkRoutes)
            : std::make_unique<NoHotkeyBackend>()));
    // The chat composers' dictation engine; its recognizer loads at the first capture.
    own(std::make_unique<InlineSpeechRecognizer>(InlineSpeechRecognizer::live()));
    // Talk mode: its overlay, its loop (own recognizer and audio, the hosted speech service or
    // the system voice) and the controller the talk switch and the orb drive.
    setUpTalkMode(state);

    // Node mode: the node session, its dispatcher and the system commands.
    MacNodeModeCoordinator::Dependencies nodeDeps = MacNodeModeCoordinator::Dependencies::live();
    nodeDeps.runtime.presenter = approvalDialogs.get();
    nodeDeps.runtime.skillTrust = &skillBins;
    nodeDeps.runtime.screenRecordingGranted = screenRecordingGranted;
    CanvasNodeCommands::Environment canvasCommands;
    canvasCommands.mainSessionKey = [] {
        auto *node = SharedInstance<MacNodeModeCoordinator>::current();
        return node ? node->runtime().mainSessionKey() : QString::fromLatin1(MacNodeRuntime::defaultMainSessionKey);
    };
    canvasCommands.canvasHostUrl = [] { return GatewayConnection::shared().canvasHostUrl(); };
    nodeDeps.runtime.handleCanvasInvoke = CanvasNodeCommands::canvasHandler(canvasCommands);
    nodeDeps.runtime.handleA2UIInvoke = CanvasNodeCommands::a2uiHandler(canvasCommands);
    own(std::make_unique<MacNodeModeCoordinator>(std::move(nodeDeps)));
    // The canvas panel, when a web view was given.
    if (options.canvasSurfaces) {
        CanvasPanelManager &canvas
            = own(std::make_unique<CanvasPanelManager>(CanvasPanelManager::Dependencies::live(options.canvasSurfaces)));
        atTeardown([guard = canvas.installShared()]() mutable { guard.reset(); });
    }
    // The account, onboarding and the main window, which the primary window routing reads;
    // every sign-in and sign-out routes again.
    AuthStore &auth = own(std::make_unique<AuthStore>(UserDefaults::standard()));
    SignInAttempts &signInAttempts = own(std::make_unique<SignInAttempts>());
    AuthCallbackServer &authCallbacks = own(std::make_unique<AuthCallbackServer>(signInAttempts));
    VantrelAuthManager &authManager = own(std::make_unique<VantrelAuthManager>(VantrelAuthManager::Dependencies { &auth,
        &signInAttempts, UserDefaults::standard(), /* default skills: not installed by this build yet */ {}, true }));
    // A session found at start that an older version left half written: signed out, and said.
    QObject::connect(&auth, &AuthStore::storedSessionBroken, &auth, [] {
        runDetached(NotificationManager().send(QStringLiteral("Signed out"),
                        QStringLiteral("Your sign-in was not stored whole when Vantrel last ended, so it could not be "
                                       "used. Sign in again.")),
            QStringLiteral("App: tell that the stored sign-in was not whole"));
    });
    // The keyring answers later: the account is restored, then mirrored by the manager.
    startAccountRestore(auth, authManager, *m_services);
    // A sign-out whose tokens the keyring kept: the user hears of it, to remove them by hand.
    QObject::connect(&auth, &AuthStore::tokensLeftInKeyring, &auth, [] {
        runDetached(NotificationManager().send(QStringLiteral("Sign-out incomplete"),
                        QStringLiteral("The keyring did not delete your account's tokens. Remove the "
                                       "\"ai.vantrel.auth\" items with your desktop's keyring manager.")),
            QStringLiteral("App: tell that the sign-out left tokens"));
    });
    // A keyring that did not take or give the account's tokens: the user hears of it once, unless
    // the keyring's own absence was told already (a refusal is answered, an absence is not).
    QObject::connect(&auth, &AuthStore::keyringRefused, &auth, [] {
        const auto *keyring = dynamic_cast<const KeyringHelperKeychainBackend *>(KeychainBackend::shared().get());
        if (keyring && !keyring->isKeyringAvailable())
            return;
        runDetached(NotificationManager().send(QStringLiteral("Sign-in not kept"),
                        QStringLiteral("The keyring refused your account's tokens: a sign-in lasts until Vantrel "
                                       "quits. Unlock your desktop's keyring or allow Vantrel to use it.")),
            QStringLiteral("App: tell that the keyring refused the tokens"));
    });
    // The sign-in page's flow; the onboarding window shows the page until onboarding exists.
    auto signInFlow = std::make_unique<SignInFlow>(
        SignInFlow::Dependencies { &auth, &authCallbacks, &signInAttempts, UserDefaults::standard(),
            [](const QUrl &url, std::function<void()> failedLater) {
                // The flow guards the report itself; the application outlives every opener.
                return DesktopUrlOpener::open(url, QCoreApplication::instance(), std::move(failedLater));
            },
            [](bool value) {
                if (auto *onboarding = SharedInstance<OnboardingController>::current())
                    onboarding->setShouldContinueAfterSignIn(value);
            },
            [&state] { state.applyCloudGatewayDefaultsForOnboardingIfNeeded(); } });
    SignInFlow *flow = signInFlow.get();
    atTeardown([signInFlow = std::shared_ptr<SignInFlow>(std::move(signInFlow))]() mutable { signInFlow.reset(); });
    auto onboardingWindow = std::make_shared<QPointer<OnboardingWindow>>();
    OnboardingController &onboardingController
        = own(std::make_unique<OnboardingController>(OnboardingController::Dependencies {
            [onboardingWindow, &auth, &state, flow,
                microphones = std::weak_ptr<GatewayStatusMenuEnvironment>(menu)]() -> QWindow * {
                OnboardingWindow::Dependencies deps;
                deps.flow.connectionMode = [&state] { return state.connectionMode(); };
                deps.flow.isSignedIn = [&auth] { return auth.isSignedIn(); };
                deps.flow.registerPermissionMonitor = [] { PermissionMonitor::shared().registerObserver(); };
                deps.flow.unregisterPermissionMonitor = [] { PermissionMonitor::shared().unregisterObserver(); };
                deps.flow.finishOnboarding = [] {
                    if (auto *onboarding = SharedInstance<OnboardingController>::current())
                        onboarding->setShouldContinueAfterSignIn(false);
                    AppWindowRouter::markOnboardingComplete();
                    AppWindowRouter::showPrimaryWindowForCurrentAuthState();
                };
                deps.flow.wizard = OnboardingWizardModel::Dependencies::live();
                deps.signInPage = [&auth, flow] { return new SignInPage(auth, *flow); };
                deps.workspace = OnboardingWorkspace::Dependencies::live([&state] { return state.connectionMode(); });
                deps.refreshPermissions
                    = []() -> QCoro::Task<void> { return PermissionMonitor::shared().checkStatus(true); };
                deps.cli = OnboardingCommandLineTool::Dependencies::live();
                deps.permissions = OnboardingPermissions::Dependencies::live();
                deps.chatTransport = std::make_shared<MacGatewayChatTransport>();
                deps.connection.state = &state;
                deps.connection.defaults = UserDefaults::standard();
                deps.connection.runProbe
                    = []() -> QCoro::Task<RemoteGatewayProbeResult> { return RemoteGatewayProbe::run(); };
                deps.connection.gatewayPort = [] { return GatewayEnvironment::gatewayPort(); };
                deps.connection.describePort = [](int port) -> QCoro::Task<std::optional<PortGuardian::Descriptor>> {
                    return PortGuardian::shared().describe(port);
                };
                deps.connection.setNodePreferredGateway = [](const std::optional<QString> &id) {
                    if (auto *node = SharedInstance<MacNodeModeCoordinator>::current())
                        node->setPreferredGatewayStableID(id);
                };
                deps.connection.configWriter = GatewayDiscoverySelectionSupport::liveConfigWriter();
                deps.makeDiscovery = [] { return makeGatewayDiscoveryModel(false); };
                deps.defaults = UserDefaults::standard();
                deps.services.freshToken = [&auth] { return auth.freshToken(); };
                deps.services.endpoints = [] { return AccountEndpoints::current(*UserDefaults::standard()); };
                deps.services.openUrl = ChatHtmlArtifact::desktopOpener();
                deps.auth = &auth;
                deps.appState = &state;
                deps.microphones = [microphones] {
                    const std::shared_ptr<GatewayStatusMenuEnvironment> menu = microphones.lock();
                    return menu ? menu->microphones().connectedMicrophones() : QList<AudioInputDevice> {};
                };
                auto *window = new OnboardingWindow(std::move(deps));
                window->setAttribute(Qt::WA_DeleteOnClose);
                QObject::connect(&state, &AppState::connectionModeChanged, window,
                    [window] { window->flow().connectionModeDidChange(); });
                QObject::connect(
                    &auth, &AuthStore::isSignedInChanged, window, [window] { window->flow().authStateDidChange(); });
                *onboardingWindow = window;
                window->winId();
                return window->windowHandle();
            },
            [] { return ProcessInfoSupport::isNixMode(); } }));
    onboardingController.setNoteView([onboardingWindow](const QString &note) {
        if (OnboardingWindow *window = *onboardingWindow)
            window->showRequestNote(note);
    });
    atTeardown([onboardingWindow] { delete onboardingWindow->data(); });
    // The account settings pane is the settings host's first page.
    SettingsPaneRegistry::setFactory(SettingsPage::account(), [&authManager, &state, &permissions](QWidget *parent) {
        VantrelConsumerSettingsView::Dependencies deps;
        deps.auth = &authManager;
        deps.defaults = UserDefaults::standard();
        deps.state = &state;
        deps.openUrl = ChatHtmlArtifact::desktopOpener();
        deps.backend
            = [&permissions](Capability capability) { return permissions.dependencies().backends.get(capability); };
        deps.openSettings = [](Capability capability) { PermissionManager::openSystemSettings(capability); };
        auto *pane = new VantrelConsumerSettingsView(std::move(deps), parent);
        return pane;
    });
    atTeardown([] { SettingsPaneRegistry::setFactory(SettingsPage::account(), {}); });
    VantrelMainWindowController &mainWindow = own(std::make_unique<VantrelMainWindowController>());
    share<MainWindowPresenter>(mainWindow);
    // "Ask about the selection" sends through the main window's chat.
    own(std::make_unique<AskVantrelService>());
    QObject::connect(&auth, &AuthStore::authStoreDidChange, &mainWindow,
        [] { AppWindowRouter::showPrimaryWindowForCurrentAuthState(); });
    // The history tab opens a chosen conversation in the main window's chat.
    MainWindowTabContent::setFactory(VantrelTab::history, [](QWidget *parent) -> QWidget * {
        return VantrelHistoryView::createLive(
            [](const QString &sessionKey) {
                if (MainWindowPresenter *presenter = SharedInstance<MainWindowPresenter>::current())
                    presenter->show(sessionKey, false);
            },
            parent);
    });
    atTeardown([] { MainWindowTabContent::setFactory(VantrelTab::history, {}); });
    // The chat panel under the tray icon; a mode change closes it and forgets its session.
    WebChatManager::Dependencies chatPanelDeps;
    chatPanelDeps.makeController = [](const QString &sessionKey) {
        WebChatHostWindowController::Dependencies deps;
        deps.makeWindow = WebChatPanel::factory();
        return std::make_unique<WebChatHostWindowController>(
            sessionKey, std::make_shared<MacGatewayChatTransport>(), std::move(deps));
    };
    chatPanelDeps.showInMainWindow = [&mainWindow](const QString &sessionKey) { mainWindow.show(sessionKey, false); };
    // Every road to the panel (tray, hot key, status menu, voice) meets onboarding first.
    chatPanelDeps.showsFirstInstead
        = [services] { return services->showOnboardingInsteadOf(AppWindowRouter::WindowRequest::chat); };
    WebChatManager &chatPanel = own(std::make_unique<WebChatManager>(std::move(chatPanelDeps)));
    std::shared_ptr<ChatPanelTunnels> chatPanelTunnels = WebChatManager::tunnels(chatPanel);
    atTeardown([chatPanelTunnels]() mutable { chatPanelTunnels.reset(); });
    share<ChatPanelTunnels>(*chatPanelTunnels);
    // The command-line tool prompt (at launch and on mode changes); "Open Settings" lands on
    // the General page.
    auto cliPromptBox = std::make_shared<CLIInstallPromptBox>([] { openSettings(SettingsTab::general); });
    atTeardown([cliPromptBox]() mutable { cliPromptBox.reset(); });
    CLIInstallPrompter::Dependencies cliPromptDeps;
    cliPromptDeps.onboardingSeen = [&state] { return state.onboardingSeen(); };
    cliPromptDeps.connectionMode = [&state] { return state.connectionMode(); };
    cliPromptDeps.presenter = cliPromptBox.get();
    own(std::make_unique<CLIInstallPrompter>(std::move(cliPromptDeps)));
    // The gateway scheduler's tasks; the Tasks tab starts the store while it shows and opens a
    // task's conversation in the chat panel's manager.
    CronJobsStore &cronJobs
        = own(std::make_unique<CronJobsStore>(CronJobsStore::Dependencies { &GatewayConnection::shared() }, false));
    MainWindowTabContent::setFactory(VantrelTab::tasks, [&cronJobs, &chatPanel](QWidget *parent) -> QWidget * {
        CronSettings::Dependencies deps;
        deps.nowMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
        deps.locale = QLocale();
        deps.openConversation = [&chatPanel](const QString &sessionKey) { chatPanel.show(sessionKey); };
        return new CronSettings(&cronJobs, &ChannelsStore::shared(), std::move(deps), parent);
    });
    atTeardown([] { MainWindowTabContent::setFactory(VantrelTab::tasks, {}); });

    // The app: its delegate, the tray and the status-item hooks.
    VantrelApp::Options appOptions;
    appOptions.arguments = options.arguments;
    appOptions.services = services;
    appOptions.installSignalWatcher = options.installSignalWatcher;
    appOptions.registerHotkey = options.registerHotkey;
    appOptions.statusItemParts.contentInputs = &menu->contentInputs();
    appOptions.statusItemParts.activity = &menu->activity();
    appOptions.statusItemParts.contentActions = &menu->contentActions();
    appOptions.statusItemParts.services = menu->services();
    appOptions.statusItemParts.widgetRows = options.widgetRows;
    appOptions.attachStatusItem = [services](StatusItemHooks &tray) { services->attachStatusItem(&tray); };
    std::shared_ptr<VantrelApp> app = std::make_shared<VantrelApp>(std::move(appOptions));
    m_app = app.get();
    atTeardown([this, app]() mutable {
        m_app = nullptr;
        app.reset();
    });
    // The settings panes and their host on the main window's Settings tab.
    registerSettingsPanes({ &state, &ChannelsStore::shared(),
        [this]() -> UpdaterProviding * { return m_app ? &m_app->delegate().updater() : nullptr; } });
    atTeardown([] { unregisterSettingsPanes(); });
    if (MenuContent *content = m_app->tray().content())
        QObject::connect(
            &menu->microphones(), &AudioInputDeviceList::devicesChanged, content, &MenuContent::audioDevicesChanged);

    // The status item highlights itself while the chat panel shows.
    QObject::connect(&chatPanel, &WebChatManager::panelVisibilityChanged, &m_app->statusItem(),
        &StatusItemHooks::chatPanelVisibilityChanged);

    // Notifications fall back to the tray's balloon messages.
    QPointer<StatusItemHooks> tray(&m_app->statusItem());
    NotificationManager::configureShared(std::make_shared<FreedesktopNotifier>(),
        [tray](const QString &title, const QString &body) { return tray && tray->showMessage(title, body); });
    atTeardown([] { NotificationManager::configureShared(nullptr, {}); });
    // A configuration that cannot be read, a copy of a file set aside: told once each, on this
    // thread whichever thread found them.
    auto tellingFiles = std::make_shared<std::atomic<bool>>(true);
    FileNotices::setTeller([tellingFiles](const FileNotices::Notice &notice) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [tellingFiles, notice] {
                if (!tellingFiles->load())
                    return;
                Logger::make(QStringLiteral("files")).warning(notice.title + QStringLiteral(": ") + notice.body);
                runDetached(
                    NotificationManager().send(notice.title, notice.body), QStringLiteral("App: tell about a file"));
            },
            Qt::QueuedConnection);
    });
    atTeardown([tellingFiles] {
        tellingFiles->store(false);
        FileNotices::setTeller({});
    });

    // What the keyring did not take lasts for this session only: the user hears of it once,
    // at the first failure; every later operation asks the keyring again.
    if (auto *keyring = dynamic_cast<KeyringHelperKeychainBackend *>(options.keychain.get())) {
        QObject::connect(keyring, &KeyringHelperKeychainBackend::keyringUnavailable, &m_app->statusItem(), [] {
            Logger::make(QStringLiteral("keychain"))
                .warning(QStringLiteral("no keyring answered; what it did not take is kept for this session only"));
            runDetached(NotificationManager().send(QStringLiteral("No keyring available"),
                            QStringLiteral("Vantrel keeps what the keyring did not take for this session only. "
                                           "Start or unlock your desktop's keyring (Secret Service) to keep "
                                           "tokens and passwords across restarts.")),
                QStringLiteral("App: tell that no keyring answered"));
        });
    }
}

AppRoot::~AppRoot()
{
    while (!m_teardown.empty()) {
        std::function<void()> step = std::move(m_teardown.back());
        m_teardown.pop_back();
        step();
    }
}

void AppRoot::start()
{
    m_app->start();
}

} // namespace vantrel
