#include "Vantrel/Canvas/CanvasPanelManager.h"

#include "Vantrel/Canvas/CanvasScheme.h"
#include "VantrelKit/Async/Detached.h"
#include "VantrelKit/Lifetime/SharedInstance.h"
#include "VantrelKit/Logging/Logger.h"
#include "VantrelKit/Platform/PrivateFolder.h"
#include "VantrelKit/WebView/WebViewJavaScriptSupport.h"

#include <QDir>

namespace vantrel {

namespace {

const Logger &logger()
{
    static const Logger log = Logger::make(QStringLiteral("CanvasManager"));
    return log;
}

std::optional<QString> normalized(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

} // namespace

CanvasPanelManager::CanvasPanelManager(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
    , m_env(std::make_shared<const CanvasEnvironment>(m_deps.environment))
{
    startGatewayObserver();
}

CanvasPanelManager::~CanvasPanelManager()
{
    m_watch.cancel();
    m_panel.reset();
}

std::shared_ptr<void> CanvasPanelManager::installShared()
{
    // The manager outlives the guard (the app drops the guard first); the guard puts back what
    // was installed before, in reverse.
    struct Installed
    {
        explicit Installed(CanvasPanelManager &canvas)
            : manager(canvas)
            , host(canvas)
            , debugStatus(canvas)
        {
        }
        SharedInstance<CanvasManaging>::Scoped manager;
        SharedInstance<CanvasPanelHost>::Scoped host;
        SharedInstance<CanvasDebugStatus>::Scoped debugStatus;
    };
    return std::make_shared<Installed>(*this);
}

void CanvasPanelManager::wireVisibility(CanvasWindowController *controller)
{
    QPointer<CanvasPanelManager> self(this);
    controller->onVisibilityChanged = [self](bool visible) {
        if (self && self->m_deps.onPanelVisibilityChanged)
            self->m_deps.onPanelVisibilityChanged(visible);
    };
}

QCoro::Task<CanvasShowResult> CanvasPanelManager::showDetailed(
    QString sessionKey, std::optional<QString> target, std::optional<CanvasPlacement> placement)
{
    logger().debug(
        QStringLiteral("showDetailed start session=%1 target=%2 placement=%3")
            .arg(sessionKey, target.value_or(QString()), placement ? QStringLiteral("true") : QStringLiteral("false")));
    const QString session = sessionKey.trimmed();
    const std::optional<QString> normalizedTarget = normalized(target);

    if (m_panel && m_panelSessionKey == session) {
        logger().debug(QStringLiteral("showDetailed reuse existing session=") + session);
        wireVisibility(m_panel.get());
        m_panel->preferredPlacement = placement;
        m_panel->presentAnchoredPanel();
        refreshDebugStatus();
        if (normalizedTarget) {
            m_panel->load(*normalizedTarget);
            co_return makeShowResult(m_panel->sessionDir(), target, normalizedTarget);
        }
        maybeAutoNavigate(m_panel.get(),
            CanvasScheme::resolveA2UIHostUrl(m_env->canvasHostUrl ? m_env->canvasHostUrl() : std::nullopt));
        CanvasShowResult shown;
        shown.directory = m_panel->sessionDir();
        shown.target = target;
        shown.status = CanvasShowStatus::shown;
        co_return shown;
    }

    logger().debug(QStringLiteral("showDetailed creating new session=") + session);
    if (m_panel) {
        m_panel->close();
        m_panel.reset();
        m_panelSessionKey.reset();
    }
    if (const std::optional<QString> error = PrivateFolder::ensure(m_deps.canvasRoot, m_deps.canvasRoot))
        throw CanvasError(
            QStringLiteral("could not create the canvas folder ") + m_deps.canvasRoot + QStringLiteral(": ") + *error);
    auto controller = std::make_unique<CanvasWindowController>(session, m_deps.canvasRoot, m_env);
    wireVisibility(controller.get());
    controller->preferredPlacement = placement;
    m_panel = std::move(controller);
    m_panelSessionKey = session;
    const QString effective = normalizedTarget.value_or(QStringLiteral("/"));
    m_panel->showCanvas(effective);
    CanvasShowResult result = makeShowResult(m_panel->sessionDir(), target, effective);
    if (!normalizedTarget)
        maybeAutoNavigate(m_panel.get(),
            CanvasScheme::resolveA2UIHostUrl(m_env->canvasHostUrl ? m_env->canvasHostUrl() : std::nullopt));
    refreshDebugStatus();
    co_return result;
}

CanvasShowResult CanvasPanelManager::makeShowResult(
    const QString &directory, const std::optional<QString> &target, const std::optional<QString> &effectiveTarget) const
{
    CanvasShowResult result;
    result.directory = directory;
    result.target = target;
    result.effectiveTarget = effectiveTarget;
    CanvasScheme::fillShowResult(result, effectiveTarget.value_or(QString()), m_deps.canvasRoot);
    return result;
}

void CanvasPanelManager::maybeAutoNavigate(CanvasWindowController *controller, const std::optional<QString> &a2uiUrl)
{
    if (!controller || !a2uiUrl)
        return;
    if (!controller->shouldAutoNavigateToA2UI(m_lastAutoA2UIUrl)) {
        logger().debug(QStringLiteral("canvas auto-nav skipped; target unchanged"));
        return;
    }
    logger().debug(QStringLiteral("canvas auto-nav -> ") + *a2uiUrl);
    controller->load(*a2uiUrl);
    m_lastAutoA2UIUrl = a2uiUrl;
}

QCoro::Task<QString> CanvasPanelManager::eval(QString sessionKey, QString javaScript)
{
    QPointer<CanvasPanelManager> self(this);
    co_await showDetailed(sessionKey, std::nullopt, std::nullopt);
    if (!self || !self->m_panel)
        co_return QString();
    try {
        QString value
            = co_await WebViewJavaScriptSupport::evaluateToString(self->m_panel->surface().evaluator(), javaScript);
        co_return value;
    } catch (const WebViewScriptError &e) {
        throw CanvasError(e.message());
    }
}

QCoro::Task<QString> CanvasPanelManager::snapshot(QString sessionKey, std::optional<QString> outPath)
{
    QPointer<CanvasPanelManager> self(this);
    co_await showDetailed(sessionKey, std::nullopt, std::nullopt);
    if (!self || !self->m_panel)
        throw CanvasError(QStringLiteral("canvas not available"));
    QString path = co_await self->m_panel->snapshot(outPath);
    co_return path;
}

void CanvasPanelManager::hideCanvas()
{
    if (m_panel)
        m_panel->hideCanvas();
}

void CanvasPanelManager::hide(QString sessionKey)
{
    if (m_panel && m_panelSessionKey == sessionKey.trimmed())
        m_panel->hideCanvas();
}

void CanvasPanelManager::refreshDebugStatus()
{
    if (!m_panel)
        return;
    const DebugLine line = m_deps.debugLine ? m_deps.debugLine() : DebugLine {};
    m_panel->updateDebugStatus(line.enabled, line.title, line.subtitle);
}

void CanvasPanelManager::startGatewayObserver()
{
    m_watch.cancel();
    m_watch = CancellationToken();
    if (m_deps.subscribe)
        runDetached(observe(m_deps.subscribe(), m_watch), QStringLiteral("Canvas: follow the gateway's canvas events"));
}

QCoro::Task<void> CanvasPanelManager::observe(BufferedStream<GatewayPush> stream, CancellationToken cancel)
{
    QPointer<CanvasPanelManager> self(this);
    for (;;) {
        std::optional<GatewayPush> push = co_await stream.next(cancel);
        if (!push || cancel.isCancelled() || !self)
            co_return;
        self->handleGatewayPush(*push);
    }
}

void CanvasPanelManager::handleGatewayPush(const GatewayPush &push)
{
    const protocol::HelloOk *hello = push.snapshot();
    if (!hello)
        return;
    const QString raw = hello->canvashosturl.value_or(QString()).trimmed();
    if (raw.isEmpty())
        logger().debug(QStringLiteral("canvas host url missing in gateway snapshot"));
    else
        logger().debug(QStringLiteral("canvas host url snapshot=") + raw);
    const std::optional<QString> a2ui = CanvasScheme::resolveA2UIHostUrl(raw);
    if (a2ui) {
        if (m_panel)
            maybeAutoNavigate(m_panel.get(), a2ui);
        else
            logger().debug(QStringLiteral("canvas panel not visible; skipping auto-nav"));
    } else if (!raw.isEmpty()) {
        logger().debug(QStringLiteral("canvas host url invalid; cannot resolve A2UI"));
    }
}

} // namespace vantrel
