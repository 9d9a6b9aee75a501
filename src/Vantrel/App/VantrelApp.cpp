#include "VantrelApp.h"

#include "AppDelegate.h"
#include "AppLifecycleServices.h"
#include "Vantrel/Shell/DeepLinkHandler.h"
#include "Vantrel/Shell/GlobalHotkey.h"
#include "Vantrel/Shell/TerminationSignalWatcher.h"
#include "Vantrel/State/AppState.h"
#include "Vantrel/StatusItem/StatusItemHooks.h"
#include "Vantrel/Support/ProcessEnding.h"

#include "VantrelKit/Logging/Logger.h"

#include <QApplication>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>

namespace vantrel {

VantrelApp::VantrelApp(Options options, QObject *parent)
    : QObject(parent)
{
    m_services = options.services ? options.services : std::make_shared<AppLifecycleServices>();
    AppState &state = AppStateStore::shared();
    auto services = m_services;
    TerminationSignalWatcher *watcher = options.installSignalWatcher ? &TerminationSignalWatcher::shared() : nullptr;

    AppDelegate::Dependencies deps;
    deps.services = m_services;
    deps.state = &state;
    deps.hotkey = options.registerHotkey ? &GlobalHotkey::shared() : nullptr;
    deps.signalWatcher = watcher;
    deps.arguments = options.arguments;
    deps.handleDeepLink
        = [](QString link) -> QCoro::Task<void> { co_await DeepLinkHandler::shared().handleText(link); };
    m_delegate = std::make_unique<AppDelegate>(std::move(deps));

    QPointer<AppDelegate> delegate(m_delegate.get());
    StatusItemHooks::Hooks hooks;
    hooks.toggleChatPanel = [delegate] {
        if (delegate)
            delegate->toggleChatPanel();
    };
    hooks.closeChatPanel = [services] { services->closeChatPanel(); };
    hooks.isChatPanelOpen = [services] { return services->isChatPanelVisible(); };
    m_statusItem = new StatusItemHooks(&state, std::move(hooks), this);

    StatusItemController::Parts parts = std::move(options.statusItemParts);
    if (!parts.toggleChat) {
        // The hover panel's tap opens the chat like a left click.
        parts.toggleChat = [delegate](HoverHUDController::AnchorProvider) {
            if (delegate)
                delegate->toggleChatPanel();
        };
    }
    m_tray = new StatusItemController(std::move(parts), this);
    m_statusItem->setActivitySource(m_tray->activitySource());
    m_statusItem->handOver(m_tray);
    connect(m_statusItem, &StatusItemHooks::appearanceChanged, this, &VantrelApp::checkReady);
    if (options.attachStatusItem)
        options.attachStatusItem(*m_statusItem);
    m_delegate->applyAttachOnlyOverrideIfNeeded();
}

VantrelApp::~VantrelApp()
{
    if (!m_terminated && m_delegate && m_delegate->hasLaunched())
        m_delegate->applicationWillTerminate();
}

void VantrelApp::start()
{
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        if (m_terminated)
            return;
        m_terminated = true;
        m_delegate->applicationWillTerminate();
    });
    QTimer::singleShot(0, this, [this] {
        // Ending already (a termination signal during start-up): the delegate only hands the
        // signal to its watcher, and nothing is shown.
        if (ProcessEnding::requested()) {
            m_delegate->applicationDidFinishLaunching();
            return;
        }
        m_statusItem->show();
        m_delegate->applicationDidFinishLaunching();
        if (m_statusItem->isVisible() || !QSystemTrayIcon::isSystemTrayAvailable()) {
            m_statusItemShown = true;
            Logger::make(QStringLiteral("app")).info(QStringLiteral("status item shown"));
            Q_EMIT statusItemShown();
            checkReady();
        }
    });
}

void VantrelApp::checkReady()
{
    if (m_ready || !m_statusItemShown || !m_statusItem->controlChannelState().isConnected())
        return;
    m_ready = true;
    Logger::make(QStringLiteral("app")).info(QStringLiteral("app ready"));
    Q_EMIT ready();
}

} // namespace vantrel
