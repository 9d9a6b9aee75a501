#include "AppDelegate.h"

#include "Vantrel/MainWindow/AskVantrelService.h"
#include "Vantrel/Shell/DesktopShortcuts.h"
#include "Vantrel/Shell/GlobalHotkey.h"
#include "Vantrel/Shell/TerminationSignalWatcher.h"
#include "Vantrel/Shell/UpdaterProviding.h"
#include "Vantrel/State/AppState.h"
#include "Vantrel/Support/ProcessEnding.h"

#include "VantrelKit/Async/Detached.h"
#include "VantrelKit/Logging/Logger.h"

#include <QPointer>
#include <QTimer>

#include <csignal>

namespace vantrel {

namespace {
constexpr int mainSessionKeyTimeoutMs = 15000;
}

AppDelegate::AppDelegate(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
    , m_updater(makeUpdaterController())
{
    if (!m_deps.services)
        m_deps.services = std::make_shared<AppLifecycleServices>();
}

AppDelegate::~AppDelegate() = default;

bool AppDelegate::wantsAttachOnly(const QStringList &arguments)
{
    return arguments.contains(QStringLiteral("--attach-only")) || arguments.contains(QStringLiteral("--no-launchd"));
}

bool AppDelegate::wantsChat(const QStringList &arguments)
{
    return arguments.contains(QStringLiteral("--chat")) || arguments.contains(QStringLiteral("--webchat"));
}

void AppDelegate::queue(std::function<void()> step)
{
    later(0, std::move(step));
}

// A step that comes after a termination signal is skipped: the app is ending.
void AppDelegate::later(int delayMs, std::function<void()> step)
{
    QTimer::singleShot(delayMs, this, [step = std::move(step)] {
        if (!ProcessEnding::requested())
            step();
    });
}

void AppDelegate::applyAttachOnlyOverrideIfNeeded()
{
    if (!wantsAttachOnly(m_deps.arguments))
        return;
    const auto logger = Logger::make(QStringLiteral("app"));
    if (const auto error = m_deps.services->disableLaunchAgentWrites()) {
        logger.error(QStringLiteral("attach-only flag failed: ") + *error);
        return;
    }
    auto services = m_deps.services;
    queue([services] {
        runDetached(services->removeGatewayLaunchAgent(), QStringLiteral("App: remove the gateway service"));
    });
    logger.info(QStringLiteral("attach-only flag enabled"));
}

void AppDelegate::applicationDidFinishLaunching()
{
    if (m_launched)
        return;
    m_launched = true;
    // Before anything waits: a termination asked for while the connection mode is still being
    // applied (a slow gateway, a large configuration) ends the app in order.
    if (m_deps.signalWatcher && !m_deps.signalWatcher->hasSources()) {
        m_deps.signalWatcher->install(SIGTERM);
        m_deps.signalWatcher->install(SIGINT);
    }
    // A signal that came on the way here: the watcher asks for the quit as it reads it, and
    // nothing of the launch starts.
    if (ProcessEnding::requested())
        return;
    auto services = m_deps.services;
    AppState *state = m_deps.state;

    queue([services] { services->updateDockVisibility(); });
    if (!m_observingAuth) {
        m_observingAuth = true;
        services->observeAuthState();
    }

    queue([this] { runDetached(startServices(), QStringLiteral("App: start services")); });
    queue([services] { services->startPresenceReporting(); });
    queue([services] { runDetached(services->refreshHealth(), QStringLiteral("App: refresh gateway health")); });
    queue([services, state] {
        runDetached(services->sweepPorts(state ? state->connectionMode() : ConnectionMode::unconfigured),
            QStringLiteral("App: sweep gateway ports"));
    });
    queue([services, state] {
        if (state && state->automationBridgeEnabled())
            runDetached(services->startAutomationBridge(), QStringLiteral("App: start the automation bridge"));
        else
            runDetached(services->stopAutomationBridge(), QStringLiteral("App: stop the automation bridge"));
    });
    later(m_deps.cliPromptDelayMs, [services] { services->offerCliInstall(QStringLiteral("launch")); });
    services->registerShareProvider();
    // Started with "--ask-selection": the selection goes to the agent once the app is up.
    if (m_deps.arguments.contains(AskVantrelService::switchName))
        queue([] { AskVantrelService::shared().askAboutSelection(); });

    if (m_deps.hotkey) {
        QPointer<AppDelegate> self(this);
        m_deps.hotkey->registerHandler([self] {
            if (self)
                self->toggleChatPanel();
        });
        m_deps.hotkey->registerMainWindowHandler([self] {
            if (self && !self->m_deps.services->showOnboardingInsteadOf(AppWindowRouter::WindowRequest::mainWindow))
                self->m_deps.services->showPrimaryWindow();
        });
    }
    // Started by the chat's command (bound in the desktop's keyboard settings where the
    // desktop has no shortcut service): the chat opens once the app is up.
    if (m_deps.arguments.contains(DesktopShortcuts::toggleChatSwitch))
        queue([this] { toggleChatPanel(); });

    if (wantsChat(m_deps.arguments)) {
        Logger::make(QStringLiteral("Chat")).debug(QStringLiteral("Auto-opening chat via CLI flag"));
        queue([this] { showChatWhenKeyed(QStringLiteral("App: finish launching")); });
    }

    if (state)
        state->setShowDockIcon(true);
    later(m_deps.primaryWindowDelayMs, [services] { services->showPrimaryWindow(); });
}

QCoro::Task<void> AppDelegate::startServices()
{
    QPointer<AppDelegate> self(this);
    auto services = m_deps.services;
    if (AppState *state = m_deps.state) {
        state->applyCloudGatewayDefaultsForOnboardingIfNeeded();
        co_await services->applyConnectionMode(state->connectionMode(), state->isPaused());
    }
    // Ending since: nothing more is started.
    if (!self || ProcessEnding::requested())
        co_return;
    services->startPairingPrompters();
    services->startExecApprovalsServer();
    services->startGatewayApprovalPrompter();
    services->startNodeMode();
    services->startVoiceWakeSync();
}

void AppDelegate::applicationWillTerminate()
{
    auto services = m_deps.services;
    if (m_observingAuth) {
        services->removeAuthStateObserver();
        m_observingAuth = false;
    }
    if (m_deps.hotkey)
        m_deps.hotkey->unregister();
    services->stopPresenceReporting();
    services->stopPairingPrompters();
    services->stopExecApprovalsServer();
    services->stopGatewayApprovalPrompter();
    services->stopNodeMode();
    if (m_deps.signalWatcher)
        m_deps.signalWatcher->stop();
    services->stopVoiceWakeSync();
    services->closeChatPanel();
    services->resetChatTunnels();
    // Started, not awaited: the process may end before they finish.
    runDetached(services->stopRemoteTunnels(), QStringLiteral("App: stop remote tunnels"));
    runDetached(services->shutdownGatewayConnection(), QStringLiteral("App: shut down the gateway connection"));
    runDetached(services->stopAutomationBridge(), QStringLiteral("App: stop the automation bridge"));
}

void AppDelegate::openLinks(const QStringList &links)
{
    if (links.isEmpty())
        return;
    queue([this, links] { runDetached(openLinksInOrder(links), QStringLiteral("App: open links")); });
}

QCoro::Task<void> AppDelegate::openLinksInOrder(QStringList links)
{
    QPointer<AppDelegate> self(this);
    for (const QString &link : links) {
        if (!self)
            co_return;
        // The sign-in callback is matched on the text as received: a parsed URL has its
        // scheme and host lower-cased and its escapes normalised.
        if (self->m_deps.services->handleAuthCallback(link))
            continue;
        if (self->m_deps.handleDeepLink)
            co_await self->m_deps.handleDeepLink(link);
    }
}

void AppDelegate::handleForwardedArguments(const QStringList &arguments)
{
    QStringList links;
    for (const QString &argument : arguments) {
        // A link that cannot be read goes on too: the deep links tell the user, not a silence.
        if (argument.startsWith(QLatin1String("vantrel:"), Qt::CaseInsensitive))
            links.append(argument);
    }
    openLinks(links);
    if (arguments.contains(AskVantrelService::switchName)) {
        queue([] { AskVantrelService::shared().askAboutSelection(); });
    } else if (arguments.contains(DesktopShortcuts::toggleChatSwitch)) {
        // The desktop's keyboard settings run these where it has no shortcut service.
        queue([this] { toggleChatPanel(); });
    } else if (arguments.contains(DesktopShortcuts::pushToTalkSwitch)) {
        auto services = m_deps.services;
        queue([services] { services->pushToTalkCommand(); });
    } else if (wantsChat(arguments)) {
        // While onboarding runs it answers at once: the chat's session key would wait for a
        // gateway that is not set up yet.
        queue([this] {
            if (!m_deps.services->showOnboardingInsteadOf(AppWindowRouter::WindowRequest::chat))
                showChatWhenKeyed(QStringLiteral("App: handle forwarded arguments"));
        });
    } else if (links.isEmpty()) {
        // A plain second start means "show me the app".
        applicationShouldHandleReopen();
    }
}

bool AppDelegate::applicationShouldHandleReopen()
{
    // Onboarding counts as a visible window, which may lie behind others.
    if (m_deps.services->showOnboardingInsteadOf(AppWindowRouter::WindowRequest::mainWindow))
        return true;
    if (!m_deps.services->hasVisibleWindow())
        m_deps.services->showPrimaryWindow();
    return true;
}

void AppDelegate::showSettingsWindow()
{
    m_deps.services->showSettingsWindow();
}

void AppDelegate::toggleChatPanel()
{
    // The hot key, the tray icon and the chat command alike: while onboarding runs it comes
    // forward at once instead (the session key would wait for a gateway not set up yet).
    if (m_deps.services->showOnboardingInsteadOf(AppWindowRouter::WindowRequest::chat))
        return;
    withChatSessionKey(&AppLifecycleServices::toggleChatPanel, QStringLiteral("App: toggle the chat panel"));
}

void AppDelegate::showChatWhenKeyed(const QString &what)
{
    withChatSessionKey(&AppLifecycleServices::showChat, what);
}

// Runs `action` on the chat's session key once it is known; `what` names the caller in the log.
void AppDelegate::withChatSessionKey(void (AppLifecycleServices::*action)(const QString &), const QString &what)
{
    runDetached(
        [](QPointer<AppDelegate> self, void (AppLifecycleServices::*action)(const QString &)) -> QCoro::Task<void> {
            if (!self)
                co_return;
            const QString key = co_await self->chatSessionKey();
            if (self)
                (self->m_deps.services.get()->*action)(key);
        }(this, action),
        what);
}

QCoro::Task<QString> AppDelegate::chatSessionKey()
{
    auto services = m_deps.services;
    co_return co_await services->mainSessionKey(mainSessionKeyTimeoutMs);
}

} // namespace vantrel
