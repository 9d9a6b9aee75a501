#include "Vantrel/ChatPanel/WebChatManager.h"

#include "Vantrel/Connection/ChatPanelTunnels.h"
#include "Vantrel/Connection/GatewayConnection.h"
#include "Vantrel/State/VisibleChatSession.h"
#include "VantrelKit/Async/Detached.h"
#include "VantrelKit/Lifetime/SharedInstance.h"

namespace vantrel {

WebChatManager::WebChatManager(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
{
    if (!m_deps.mainSessionKey)
        m_deps.mainSessionKey = &WebChatManager::resolveMainSessionKey;
    // Every show, hide and close of the panel passes through this signal.
    connect(this, &WebChatManager::panelVisibilityChanged, this, &WebChatManager::reportVisibleSession);
}

WebChatManager::~WebChatManager()
{
    dropController();
}

WebChatManager *WebChatManager::current()
{
    return SharedInstance<WebChatManager>::current();
}

WebChatManager &WebChatManager::shared()
{
    return SharedInstance<WebChatManager>::get();
}

void WebChatManager::togglePanel(const QString &sessionKey, AnchorProvider /*anchorProvider*/)
{
    presentPanel(sessionKey, true);
}

bool WebChatManager::showsFirstInstead() const
{
    return m_deps.showsFirstInstead && m_deps.showsFirstInstead();
}

bool WebChatManager::presentPanel(const QString &sessionKey, bool toggles)
{
    // Hiding a shown panel is always allowed; showing one waits until onboarding is done.
    const bool hides
        = toggles && m_panelController && m_panelSessionKey == sessionKey && m_panelController->isPanelVisible();
    if (!hides && showsFirstInstead())
        return false;
    if (m_panelController) {
        if (m_panelSessionKey == sessionKey) {
            if (hides)
                m_panelController->close();
            else
                m_panelController->presentAnchored();
            return true;
        }
        m_panelController->close();
        dropController();
    }
    if (!m_deps.makeController)
        return false;
    std::unique_ptr<WebChatHostWindowController> controller = m_deps.makeController(sessionKey);
    if (!controller)
        return false;
    connect(
        controller.get(), &WebChatHostWindowController::closed, this, [this] { Q_EMIT panelVisibilityChanged(false); });
    connect(controller.get(), &WebChatHostWindowController::visibilityChanged, this,
        &WebChatManager::panelVisibilityChanged);
    m_panelController = std::move(controller);
    m_panelSessionKey = sessionKey;
    m_panelController->presentAnchored();
    reportVisibleSession();
    return true;
}

void WebChatManager::showPanel(AnchorProvider anchorProvider)
{
    runDetached(performShowPanel(std::move(anchorProvider)), QStringLiteral("Web chat: show the panel"));
}

QCoro::Task<void> WebChatManager::performShowPanel(AnchorProvider /*anchorProvider*/)
{
    // Answered at once: the key would wait for a gateway onboarding has not set up yet.
    if (showsFirstInstead())
        co_return;
    QPointer<WebChatManager> self(this);
    auto resolve = m_deps.mainSessionKey;
    const QString key = co_await resolve();
    if (self)
        self->presentPanel(key, false);
}

void WebChatManager::showPanelWithMessage(const QString &message, double autoSendAfter, AnchorProvider anchorProvider)
{
    runDetached(performShowPanelWithMessage(message, autoSendAfter, std::move(anchorProvider)),
        QStringLiteral("Web chat: show the panel with a message"));
}

QCoro::Task<void> WebChatManager::performShowPanelWithMessage(
    QString message, double autoSendAfter, AnchorProvider /*anchorProvider*/)
{
    if (showsFirstInstead())
        co_return;
    QPointer<WebChatManager> self(this);
    auto resolve = m_deps.mainSessionKey;
    const QString key = co_await resolve();
    if (!self)
        co_return;
    if (self->presentPanel(key, false) && self->m_panelController)
        self->m_panelController->injectAndSend(message, autoSendAfter);
}

void WebChatManager::show(const QString &sessionKey)
{
    if (m_panelController)
        m_panelController->close();
    if (m_deps.showInMainWindow)
        m_deps.showInMainWindow(sessionKey);
}

void WebChatManager::close()
{
    if (m_panelController)
        m_panelController->close();
    dropController();
}

void WebChatManager::resetTunnels()
{
    close();
}

void WebChatManager::dropController()
{
    if (m_panelController)
        m_panelController->disconnect(this);
    m_panelController.reset();
    m_panelSessionKey.reset();
    reportVisibleSession();
}

void WebChatManager::reportVisibleSession()
{
    if (VisibleChatSession *visible = VisibleChatSession::current())
        visible->reportChatPanel(isPanelVisible(), m_panelSessionKey);
}

namespace {

class ManagerTunnels final : public ChatPanelTunnels
{
public:
    explicit ManagerTunnels(WebChatManager &manager)
        : m_manager(&manager)
    {
    }
    void resetTunnels() override
    {
        if (m_manager)
            m_manager->resetTunnels();
    }

private:
    QPointer<WebChatManager> m_manager;
};

} // namespace

std::shared_ptr<ChatPanelTunnels> WebChatManager::tunnels(WebChatManager &manager)
{
    return std::make_shared<ManagerTunnels>(manager);
}

QCoro::Task<QString> WebChatManager::resolveMainSessionKey()
{
    const QString key = co_await GatewayConnection::shared().mainSessionKey(mainSessionKeyTimeoutMs);
    co_return key;
}

} // namespace vantrel
