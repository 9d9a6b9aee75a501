#include "Vantrel/ChatPanel/WebChatHostWindowController.h"

#include "Vantrel/Chat/ChatComposerSupport.h"
#include "Vantrel/Chat/MacGatewayChatTransport.h"
#include "Vantrel/ChatPanel/PanelChatLogic.h"
#include "Vantrel/Gateway/GatewayProcessManager.h"
#include "Vantrel/Platform/UserDefaults.h"
#include "VantrelKit/Async/Detached.h"

#include <cmath>

namespace vantrel {

namespace {

constexpr double gatewayReadinessSeconds = 8;

} // namespace

WebChatHostWindowController::WebChatHostWindowController(QString sessionKey,
    std::shared_ptr<chat::VantrelChatTransport> transport, Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_sessionKey(std::move(sessionKey))
    , m_deps(std::move(dependencies))
{
    if (!m_deps.defaults)
        m_deps.defaults = UserDefaults::standard();
    if (!m_deps.prepareGateway)
        m_deps.prepareGateway = &WebChatHostWindowController::prepareLocalGateway;
    std::shared_ptr<UserDefaults> defaults = m_deps.defaults;
    m_viewModel = std::make_unique<chat::VantrelChatViewModel>(
        m_sessionKey, std::move(transport), PanelChatLogic::persistedThinkingLevel(*defaults),
        [defaults](const QString &level) { PanelChatLogic::persistThinkingLevel(*defaults, level); },
        m_deps.chatOptions);
    m_pendingSend.setSingleShot(true);
    connect(&m_pendingSend, &QTimer::timeout, this, &WebChatHostWindowController::performInjectedSend);
    if (m_deps.makeWindow)
        m_window = m_deps.makeWindow(*this);
}

WebChatHostWindowController::~WebChatHostWindowController()
{
    m_pendingSend.stop();
    // The window's views read the view model: they go first.
    m_window.reset();
}

void WebChatHostWindowController::presentAnchored()
{
    if (!m_window)
        return;
    m_window->presentPanel();
    Q_EMIT visibilityChanged(true);
}

void WebChatHostWindowController::close()
{
    m_pendingSend.stop();
    if (m_window)
        m_window->hidePanel();
    Q_EMIT visibilityChanged(false);
    Q_EMIT closed();
}

bool WebChatHostWindowController::injectAndSend(const QString &message, double autoSendAfterSeconds)
{
    if (!m_viewModel)
        return false;
    const QString trimmed = message.trimmed();
    if (trimmed.isEmpty())
        return false;
    m_pendingSend.stop();
    MacGatewayChatTransport::logger().info(QStringLiteral("panel injectAndSend len=%1 autoSendAfter=%2")
                                               .arg(ChatComposerSupport::characterCount(trimmed))
                                               .arg(autoSendAfterSeconds));
    m_viewModel->setInput(trimmed);
    if (!(autoSendAfterSeconds > 0)) {
        performInjectedSend();
        return true;
    }
    // A finite delay in whole milliseconds; absurd delays are capped at a day.
    const double ms
        = std::isfinite(autoSendAfterSeconds) ? std::min(autoSendAfterSeconds * 1000.0, 86'400'000.0) : 86'400'000.0;
    m_pendingSend.start(int(std::llround(ms)));
    return true;
}

void WebChatHostWindowController::performInjectedSend()
{
    runDetached(injectedSend(this, m_viewModel.get(), m_deps.prepareGateway),
        QStringLiteral("Web chat: send an injected message"));
}

QCoro::Task<void> WebChatHostWindowController::injectedSend(QPointer<WebChatHostWindowController> self,
    QPointer<chat::VantrelChatViewModel> model, std::function<QCoro::Task<bool>()> prepare)
{
    const bool ready = co_await prepare();
    if (!model)
        co_return;
    const Logger &log = MacGatewayChatTransport::logger();
    const auto flag = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    log.info(QStringLiteral("panel injectAndSend gatewayReady=%1 bootstrapped=%2 healthOK=%3")
                 .arg(flag(ready), flag(model->hasBootstrapped()), flag(model->healthOK())));
    if (!ready)
        log.warning(QStringLiteral("panel injectAndSend gateway not ready; refreshing chat send anyway"));
    model->refreshAndSend();
    if (self)
        Q_EMIT self->injectedSendStarted(ready);
}

QCoro::Task<bool> WebChatHostWindowController::prepareLocalGateway()
{
    GatewayProcessManager &manager = GatewayProcessManager::shared();
    manager.setActive(true);
    const bool ready = co_await manager.waitForGatewayReady(gatewayReadinessSeconds);
    co_return ready;
}

} // namespace vantrel
