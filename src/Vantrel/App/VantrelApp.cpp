#include "VantrelApp.h"

#include "AppDelegate.h"
#include "AppLifecycleServices.h"
#include "AppState.h"
#include "DeepLinkHandler.h"
#include "GlobalHotkey.h"
#include "NotificationManager.h"
#include "StatusItemHooks.h"
#include "TerminationSignalWatcher.h"

#include "Vantrel/Logging/AppLogBackend.h"
#include "Vantrel/Platform/FreedesktopNotifier.h"
#include "Vantrel/StatusItem/Widgets/MessageBoxPrompt.h"
#include "VantrelKit/Logging/Logger.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace vantrel {

namespace {

GatewayAgentInvocation toInvocation(const DeepLinkAgentTurn &turn)
{
    GatewayAgentInvocation invocation;
    invocation.message = turn.message;
    invocation.sessionKey = turn.sessionKey;
    invocation.thinking = turn.thinking;
    invocation.deliver = turn.deliver;
    invocation.to = turn.to;
    invocation.channel = GatewayAgentChannels::fromRaw(turn.channel);
    if (turn.timeoutSeconds)
        invocation.timeoutSeconds = int(std::clamp<qint64>(*turn.timeoutSeconds, 0, std::numeric_limits<int>::max()));
    invocation.idempotencyKey = turn.idempotencyKey;
    return invocation;
}

// Dialogs of deep links: application-modal without a nested event loop, outside text as plain text.
class AppDeepLinkEnvironment final : public DeepLinkEnvironment
{
public:
    explicit AppDeepLinkEnvironment(std::shared_ptr<AppLifecycleServices> services) : m_services(std::move(services)) {}

    bool isPaused() override { return AppStateStore::shared().isPaused(); }
    bool isLocalMode() override { return AppStateStore::shared().connectionMode() == ConnectionMode::local; }
    void activateLocalGateway() override { m_services->activateLocalGateway(); }
    QCoro::Task<QString> mainSessionKey(int timeoutMs) override { co_return co_await m_services->mainSessionKey(timeoutMs); }
    QCoro::Task<std::pair<bool, QString>> sendAgent(DeepLinkAgentTurn turn) override
    {
        auto services = m_services;
        const GatewayAgentInvocation invocation = toInvocation(turn);
        const GatewayAgentResult result = co_await services->sendAgent(invocation);
        co_return std::pair<bool, QString>{result.ok, result.error.value_or(QString())};
    }
    void presentAlert(const QString &title, const QString &message) override
    {
        MessageBoxPrompt::show(QMessageBox::Information, title, message);
    }
    QCoro::Task<bool> confirm(QString title, QString message) override
    {
        return MessageBoxPrompt::ask(QMessageBox::Warning, title, message, QStringLiteral("Run"), QMessageBox::AcceptRole);
    }

private:
    std::shared_ptr<AppLifecycleServices> m_services;
};

} // namespace

VantrelApp::VantrelApp(Options options, QObject *parent) : QObject(parent)
{
    VantrelLogging::bootstrapIfNeeded();
    m_services = options.services ? options.services : std::make_shared<AppLifecycleServices>();
    AppState &state = AppStateStore::shared();

    auto services = m_services;
    DeepLinkHandler::configureShared(std::make_shared<AppDeepLinkEnvironment>(services));

    TerminationSignalWatcher *watcher = nullptr;
    if (options.installSignalWatcher) {
        TerminationSignalWatcher::configureShared({[services] { services->stopPairingPrompters(); },
                                                   [] { QCoreApplication::quit(); },
                                                   {},
                                                   std::chrono::milliseconds(3000)});
        watcher = &TerminationSignalWatcher::shared();
    }

    AppDelegate::Dependencies deps;
    deps.services = m_services;
    deps.state = &state;
    deps.hotkey = options.registerHotkey ? &GlobalHotkey::shared() : nullptr;
    deps.signalWatcher = watcher;
    deps.arguments = options.arguments;
    deps.handleDeepLink = [](QUrl url) -> QCoro::Task<void> { co_await DeepLinkHandler::shared().handle(url); };
    m_delegate = std::make_unique<AppDelegate>(std::move(deps));

    QPointer<AppDelegate> delegate(m_delegate.get());
    StatusItemHooks::Hooks hooks;
    hooks.toggleChatPanel = [delegate] {
        if (delegate)
            delegate->toggleChatPanel();
    };
    hooks.closeChatPanel = [services] { services->closeChatPanel(); };
    hooks.isChatPanelOpen = [services] { return services->hasVisibleWindow(); };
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

    QPointer<StatusItemHooks> tray(m_statusItem);
    NotificationManager::configureShared(std::make_shared<FreedesktopNotifier>(), [tray](const QString &title, const QString &body) {
        return tray && tray->showMessage(title, body);
    });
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
