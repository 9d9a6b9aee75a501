#include "Vantrel/Canvas/CanvasWindowController.h"

#include "Vantrel/Canvas/CanvasA2UIBridge.h"
#include "Vantrel/Canvas/CanvasFolderWatcher.h"
#include "Vantrel/Canvas/CanvasPanelGeometry.h"
#include "Vantrel/Canvas/CanvasScheme.h"
#include "Vantrel/Connection/CanvasManaging.h"
#include "Vantrel/Platform/UserDefaults.h"
#include "VantrelKit/Identity/PrivateFiles.h"
#include "VantrelKit/Logging/Logger.h"
#include "VantrelKit/NodeCommands/CanvasCommands.h"
#include "VantrelKit/Platform/PrivateFolder.h"
#include "VantrelKit/WebView/WebViewJavaScriptSupport.h"

#include <QBuffer>
#include <QCursor>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QUuid>

#include "VantrelKit/Async/Detached.h"
#include <unistd.h>

namespace vantrel {

namespace {

const Logger &canvasWindowControllerLogger()
{
    static const Logger log = Logger::make(QStringLiteral("Canvas"));
    return log;
}

QList<QRect> liveScreens(bool available)
{
    QList<QRect> areas;
    for (QScreen *screen : QGuiApplication::screens())
        areas.append(available ? screen->availableGeometry() : screen->geometry());
    return areas;
}

// A folder of our own for snapshots: made 0700, refused when it is not ours or not private.
QString privateFolder(const QString &path)
{
    PrivateFolder::ensure(path, path);
    const QFileInfo info(path);
    if (!info.isDir() || info.isSymLink() || info.ownerId() != uint(getuid())
        || (info.permissions()
            & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther)))
        throw CanvasError(QStringLiteral("snapshot folder is not private: ") + path);
    return path;
}

} // namespace

CanvasWindowController::CanvasWindowController(
    QString sessionKey, QString root, std::shared_ptr<const CanvasEnvironment> environment, QObject *parent)
    : QObject(parent)
    , m_sessionKey(std::move(sessionKey))
    , m_root(std::move(root))
    , m_env(std::move(environment))
{
    canvasWindowControllerLogger().debug(QStringLiteral("CanvasWindowController init start session=") + m_sessionKey);
    const QString sanitized = CanvasScheme::sanitizeSessionKey(m_sessionKey);
    m_sessionDir = m_root + QLatin1Char('/') + sanitized;
    if (const std::optional<QString> error = PrivateFolder::ensure(m_sessionDir, m_root))
        throw CanvasError(
            QStringLiteral("could not create the canvas folder ") + m_sessionDir + QStringLiteral(": ") + *error);

    CanvasSurface::Setup setup;
    setup.sessionKey = m_sessionKey;
    setup.canvasRoot = m_root;
    setup.developerTools = m_env->developerTools;
    setup.bridgeScript
        = CanvasA2UIBridge::bridgeScript({ m_sessionKey, m_env->deepLinkKey, m_env->machineName, m_env->instanceId });
    QPointer<CanvasWindowController> self(this);
    setup.hooks.deepLink = [self](const QUrl &url) {
        if (self && self->m_env->deepLink)
            self->m_env->deepLink(url);
    };
    setup.hooks.openExternally = [self](const QUrl &url) {
        if (self && self->m_env->openExternally)
            self->m_env->openExternally(url);
    };
    setup.hooks.a2uiMessage = [self](const QString &body, const QUrl &page) {
        if (self)
            self->handleA2UIMessage(body, page);
    };
    setup.hooks.loadFinished = [self] {
        if (self)
            self->applyDebugStatus();
    };
    setup.hooks.closeRequested = [self] {
        if (self)
            self->hideCanvas();
    };
    setup.hooks.frameChanged = [self] {
        if (self)
            self->storeFrame();
    };
    m_surface = m_env->makeSurface(std::move(setup));
    if (!m_surface)
        throw CanvasError(QStringLiteral("canvas not available"));

    m_watcher = std::make_unique<CanvasFolderWatcher>(m_sessionDir, m_env->watchDelayMs, [self] {
        if (self)
            self->reloadIfNeeded();
    });
    m_watcher->start();
    canvasWindowControllerLogger().debug(QStringLiteral("CanvasWindowController init done"));
}

CanvasWindowController::~CanvasWindowController()
{
    if (m_watcher)
        m_watcher->stop();
}

QRect CanvasWindowController::placedFrame()
{
    using namespace CanvasPanelGeometry;
    const QList<QRect> frames = m_env->screenFrames ? m_env->screenFrames() : liveScreens(false);
    const QList<QRect> areas = m_env->availableAreas ? m_env->availableAreas() : liveScreens(true);
    const double primaryHeight = m_env->primaryHeight ? m_env->primaryHeight()
        : QGuiApplication::primaryScreen()            ? QGuiApplication::primaryScreen()->geometry().height()
                                                      : 0.0;
    const YUpSpace space { primaryHeight };

    // The screen: the anchor's, the mouse's, the panel's own, else the first.
    QList<QRectF> framesF;
    for (const QRect &r : frames)
        framesF.append(QRectF(r));
    const std::optional<QRect> anchor
        = m_env->anchor ? m_env->anchor() : std::optional<QRect>(QRect(QCursor::pos(), QSize(1, 1)));
    std::optional<qsizetype> index
        = screenForAnchor(anchor ? std::optional<QRectF>(QRectF(*anchor)) : std::nullopt, framesF);
    if (!index)
        index = screenForAnchor(QRectF(QCursor::pos(), QSizeF(1, 1)), framesF);
    if (!index)
        index = screenForAnchor(QRectF(m_surface->frame()), framesF);
    if (!index && !frames.isEmpty())
        index = 0;
    std::optional<QRectF> visible;
    if (index && *index < areas.size())
        visible = space.fromQt(QRectF(areas.at(*index)));

    const QSizeF current
        = m_surface->frame().isEmpty() ? QSizeF(defaultWidth, defaultHeight) : QSizeF(m_surface->frame().size());
    QRectF frame = chooseFrame(loadRestoredFrame(*m_env->defaults, m_sessionKey), visible, current, preferredPlacement);
    if (visible)
        frame = constrainFrame(frame, *visible);
    return space.toQt(frame).toRect();
}

void CanvasWindowController::presentAnchoredPanel()
{
    m_surface->present(placedFrame());
    storeFrame();
    if (m_env->keepVoiceOverlayInFront)
        m_env->keepVoiceOverlayInFront();
    if (onVisibilityChanged)
        onVisibilityChanged(true);
}

void CanvasWindowController::showCanvas(const std::optional<QString> &path)
{
    presentAnchoredPanel();
    if (path)
        load(*path);
}

void CanvasWindowController::hideCanvas()
{
    storeFrame();
    m_surface->hide();
    if (onVisibilityChanged)
        onVisibilityChanged(false);
}

void CanvasWindowController::close()
{
    m_surface->hide();
    if (onVisibilityChanged)
        onVisibilityChanged(false);
}

void CanvasWindowController::storeFrame()
{
    const QRect frame = m_surface->frame();
    if (frame.isEmpty())
        return;
    const double primaryHeight = m_env->primaryHeight ? m_env->primaryHeight()
        : QGuiApplication::primaryScreen()            ? QGuiApplication::primaryScreen()->geometry().height()
                                                      : 0.0;
    CanvasPanelGeometry::storeRestoredFrame(
        *m_env->defaults, CanvasPanelGeometry::YUpSpace { primaryHeight }.fromQt(QRectF(frame)), m_sessionKey);
}

void CanvasWindowController::load(const QString &target)
{
    const QString trimmed = target.trimmed();
    m_currentTarget = trimmed;
    const QUrl parsed(trimmed, QUrl::StrictMode);
    const QString scheme = parsed.isValid() ? parsed.scheme().toLower() : QString();
    if (scheme == QLatin1String("https") || scheme == QLatin1String("http")) {
        canvasWindowControllerLogger().debug(QStringLiteral("canvas load url ") + parsed.toString());
        m_surface->load(parsed);
        return;
    }
    // Local files load only inside the canvas root; any other path is the session's.
    if (scheme == QLatin1String("file") || trimmed.startsWith(QLatin1Char('/'))) {
        if (const std::optional<QUrl> file = CanvasScheme::directURL(trimmed, m_root)) {
            canvasWindowControllerLogger().debug(QStringLiteral("canvas load file ") + file->toString());
            m_surface->load(*file);
            return;
        }
    }
    const std::optional<QUrl> url = CanvasScheme::makeURL(CanvasScheme::sanitizeSessionKey(m_sessionKey), trimmed);
    if (!url) {
        canvasWindowControllerLogger().error(
            QStringLiteral("invalid canvas url session=") + m_sessionKey + QStringLiteral(" path=") + trimmed);
        return;
    }
    canvasWindowControllerLogger().debug(QStringLiteral("canvas load canvas ") + url->toString());
    m_surface->load(*url);
}

void CanvasWindowController::reloadIfNeeded()
{
    const QUrl url = m_surface->currentUrl();
    if (!url.isValid() || !CanvasScheme::isCanvasScheme(url.scheme()))
        return;
    const QString path = url.path();
    if (!path.isEmpty() && path != QLatin1String("/")) {
        m_surface->reload();
        return;
    }
    if (QFileInfo::exists(m_sessionDir + QStringLiteral("/index.html"))
        || QFileInfo::exists(m_sessionDir + QStringLiteral("/index.htm")))
        m_surface->reload();
}

QCoro::Task<QString> CanvasWindowController::snapshot(std::optional<QString> outPath)
{
    QPointer<CanvasWindowController> self(this);
    const QString sanitized = CanvasScheme::sanitizeSessionKey(m_sessionKey);
    const QString snapshotFolder = m_env->snapshotFolder;
    QImage image = co_await m_surface->snapshot();
    if (image.isNull())
        throw CanvasError(QStringLiteral("snapshot returned nil image"));
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG") || png.isEmpty())
            throw CanvasError(QStringLiteral("failed to encode png"));
    }
    QString path;
    if (outPath && !outPath->isEmpty()) {
        path = *outPath;
    } else {
        // A private folder and a unique name: two snapshots in one second never share a file.
        const QString folder = privateFolder(snapshotFolder);
        path = folder
            + QStringLiteral("/vantrel-canvas-%1-%2-%3.png")
                  .arg(sanitized)
                  .arg(QDateTime::currentSecsSinceEpoch())
                  .arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
    }
    // The error names the file and why ("could not write <path>: <reason>").
    if (const auto error = PrivateFiles::replaceFile(path, png, 0600, PrivateFiles::Links::follow))
        throw CanvasError(*error);
    co_return path;
}

bool CanvasWindowController::shouldAutoNavigateToA2UI(const std::optional<QString> &lastAutoTarget) const
{
    const QString t = m_currentTarget.value_or(QString()).trimmed();
    if (t.isEmpty() || t == QLatin1String("/"))
        return true;
    if (!lastAutoTarget)
        return false;
    const QString last = lastAutoTarget->trimmed();
    return !last.isEmpty() && last == t;
}

void CanvasWindowController::updateDebugStatus(
    bool enabled, std::optional<QString> title, std::optional<QString> subtitle)
{
    m_debugEnabled = enabled;
    m_debugTitle = std::move(title);
    m_debugSubtitle = std::move(subtitle);
    applyDebugStatus();
}

void CanvasWindowController::applyDebugStatus()
{
    WebViewJavaScriptSupport::applyDebugStatus(m_surface->evaluator(), m_debugEnabled, m_debugTitle, m_debugSubtitle);
}

void CanvasWindowController::handleA2UIMessage(const QString &bodyJson, const QUrl &page)
{
    const std::optional<QString> host = m_env->canvasHostUrl ? m_env->canvasHostUrl() : std::nullopt;
    if (!CanvasA2UIBridge::acceptsPage(page, host))
        return;
    const std::optional<CanvasA2UIBridge::Action> action
        = CanvasA2UIBridge::readAction(bodyJson, m_sessionKey, m_env->machineName, m_env->instanceId);
    if (!action)
        return;
    canvasWindowControllerLogger().info(
        QStringLiteral("A2UI action ") + action->name + QStringLiteral(" session=") + m_sessionKey);
    GatewayAgentInvocation invocation;
    invocation.message = action->agentMessage;
    invocation.sessionKey = m_sessionKey;
    invocation.thinking = QStringLiteral("low");
    invocation.deliver = false;
    invocation.channel = GatewayAgentChannel::last;
    invocation.idempotencyKey = action->id;
    if (m_env->wantLocalGateway)
        m_env->wantLocalGateway();
    auto send = [](QPointer<CanvasWindowController> self, std::shared_ptr<const CanvasEnvironment> env,
                    GatewayAgentInvocation invocation, CanvasA2UIBridge::Action action) -> QCoro::Task<void> {
        GatewayAgentResult result;
        if (env->sendAgent) {
            try {
                result = co_await env->sendAgent(invocation);
            } catch (const std::exception &) {
                result = GatewayAgentResult { false, describeError(std::current_exception()) };
            }
        } else {
            result = GatewayAgentResult { false, QStringLiteral("gateway not available") };
        }
        if (self) {
            self->m_surface->evaluator().evaluate(
                VantrelCanvasA2UIAction::jsDispatchA2UIActionStatus(action.id, result.ok, result.error),
                [](const QVariant &) {});
        }
        if (!result.ok)
            canvasWindowControllerLogger().error(QStringLiteral("A2UI action send failed name=") + action.name
                + QStringLiteral(" error=") + result.error.value_or(QStringLiteral("unknown")));
    };
    runDetached(send(QPointer<CanvasWindowController>(this), m_env, std::move(invocation), *action),
        QStringLiteral("Canvas: send an action"));
}

} // namespace vantrel
