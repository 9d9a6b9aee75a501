#include "Vantrel/Canvas/Widgets/WebCanvas/CanvasWebSurface.h"

#include "Vantrel/Support/ReadableColors.h"
#include "Vantrel/Support/Widgets/WebViewAccessible.h"

#include "Vantrel/Canvas/CanvasA2UIBridge.h"
#include "Vantrel/Canvas/CanvasNavigationPolicy.h"
#include "Vantrel/Canvas/CanvasPanelGeometry.h"
#include "Vantrel/Canvas/CanvasScheme.h"
#include "VantrelKit/ToolDisplay/VantrelKitResources.h"

#include <QBuffer>
#include <QCoro/QCoroSignal>
#include <QEnterEvent>
#include <QFile>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QToolButton>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineView>
#include <QWindow>

namespace vantrel {

namespace {

constexpr int stripHeight = 30;
constexpr int closeSize = 20; // the backdrop; the glyph is 16 × 16 inside it
constexpr int closeInset = 6;
constexpr int gripSize = 18;
constexpr int cornerRadius = 12;

QString channelShim()
{
    QFile library(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    QString source;
    if (library.open(QIODevice::ReadOnly))
        source = QString::fromUtf8(library.readAll());
    return source + QStringLiteral(R"JS(
;(() => {
  try {
    const queue = [];
    let bridge = null;
    const handler = {
      postMessage(body) {
        let text;
        try { text = JSON.stringify(body); } catch (e) { return; }
        if (typeof text !== 'string') return;
        if (bridge) bridge.post(text); else queue.push(text);
      },
    };
    globalThis.webkit = globalThis.webkit || {};
    globalThis.webkit.messageHandlers = globalThis.webkit.messageHandlers || {};
    globalThis.webkit.messageHandlers.vantrelCanvasA2UIAction = handler;
    const connect = () => {
      if (bridge || typeof QWebChannel === 'undefined' || typeof qt === 'undefined' || !qt.webChannelTransport) return;
      new QWebChannel(qt.webChannelTransport, (channel) => {
        bridge = channel.objects.vantrelCanvasBridge;
        while (queue.length) bridge.post(queue.shift());
      });
    };
    connect();
    if (!bridge) document.addEventListener('DOMContentLoaded', connect);
  } catch (e) {}
})();
)JS");
}

QWebEngineScript documentScript(const QString &name, const QString &source)
{
    QWebEngineScript script;
    script.setName(name);
    script.setSourceCode(source);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    return script;
}

} // namespace

// ---- scheme handler ----

CanvasSchemeHandler::CanvasSchemeHandler(QString canvasRoot, QObject *parent)
    : QWebEngineUrlSchemeHandler(parent)
    , m_root(std::move(canvasRoot))
{
}

void CanvasSchemeHandler::requestStarted(QWebEngineUrlRequestJob *job)
{
    if (job->requestMethod() != "GET") {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    // The start page follows the app's palette.
    const CanvasScheme::Serving serving { VantrelKitResources::bundle(),
        ReadableColors::isDark(QGuiApplication::palette()) ? CanvasScheme::PageAppearance::dark
                                                           : CanvasScheme::PageAppearance::light };
    const CanvasScheme::Response answer = CanvasScheme::response(m_root, job->requestUrl(), serving);
    auto *body = new QBuffer(job);
    body->setData(answer.body);
    body->open(QIODevice::ReadOnly);
    QByteArray type = answer.mimeType;
    const QString encoding = CanvasScheme::textEncodingName(QString::fromLatin1(type));
    if (!encoding.isEmpty())
        type += "; charset=" + encoding.toLatin1();
    job->reply(type, body);
}

void CanvasBridgeObject::post(const QString &json)
{
    if (onPost)
        onPost(json);
}

// ---- page ----

CanvasWebPage::CanvasWebPage(
    QWebEngineProfile *profile, QString canvasRoot, CanvasSurface::Hooks hooks, QObject *parent)
    : QWebEnginePage(profile, parent)
    , m_root(std::move(canvasRoot))
    , m_hooks(std::move(hooks))
{
    connect(this, &QWebEnginePage::featurePermissionRequested, this,
        [this](const QUrl &origin, QWebEnginePage::Feature feature) {
            setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
        });
}

bool CanvasWebPage::acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame)
{
    using CanvasNavigationPolicy::Decision;
    const Decision decision = CanvasNavigationPolicy::decide(url, this->url(), isMainFrame, m_root);
    // The app's handlers run after this decision returns, so a prompt never holds the engine.
    if (decision == Decision::deepLink && m_hooks.deepLink) {
        QMetaObject::invokeMethod(
            this, [hook = m_hooks.deepLink, url] { hook(url); }, Qt::QueuedConnection);
    } else if (decision == Decision::openExternally && m_hooks.openExternally) {
        QMetaObject::invokeMethod(
            this, [hook = m_hooks.openExternally, url] { hook(url); }, Qt::QueuedConnection);
    }
    return decision == Decision::allow;
}

QWebEnginePage *CanvasWebPage::createWindow(WebWindowType)
{
    return nullptr;
}

// ---- chrome ----

class CanvasChromeItem : public QWidget
{
public:
    enum class Kind { strip, grip };
    CanvasChromeItem(Kind kind, CanvasPanelWindow *panel)
        : QWidget(panel)
        , m_kind(kind)
        , m_panel(panel)
    {
        setCursor(kind == Kind::grip ? Qt::SizeFDiagCursor : Qt::OpenHandCursor);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (m_kind != Kind::grip)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(m_panel->chromeOpacity());
        QColor line = ReadableColors::isDark(palette()) ? QColor(255, 255, 255, 150) : QColor(0, 0, 0, 120);
        p.setPen(QPen(line, 1.2));
        for (int i = 1; i <= 3; ++i) {
            const int d = i * 4;
            p.drawLine(QPointF(width() - 3, height() - 3 - d), QPointF(width() - 3 - d, height() - 3));
        }
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        if (m_kind == Kind::strip) {
            QWindow *handle = m_panel->windowHandle();
            if (!handle || !handle->startSystemMove())
                m_panel->m_moveOffset = event->globalPosition().toPoint() - m_panel->frameGeometry().topLeft();
            else
                m_panel->m_moveOffset = QPoint(-1, -1);
        } else {
            m_panel->beginResize(event->globalPosition().toPoint());
        }
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!(event->buttons() & Qt::LeftButton))
            return;
        if (m_kind == Kind::grip)
            m_panel->continueResize(event->globalPosition().toPoint());
        else if (m_panel->m_moveOffset != QPoint(-1, -1))
            m_panel->move(event->globalPosition().toPoint() - m_panel->m_moveOffset);
    }
    void mouseReleaseEvent(QMouseEvent *) override
    {
        if (m_panel->m_hooks.frameChanged)
            m_panel->m_hooks.frameChanged();
    }

private:
    Kind m_kind;
    CanvasPanelWindow *m_panel;
};

CanvasPanelWindow::CanvasPanelWindow(CanvasSurface::Hooks hooks, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_hooks(std::move(hooks))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating, false);
    setWindowTitle(QStringLiteral("Canvas"));
    setMinimumSize(int(CanvasPanelGeometry::minimumSide), int(CanvasPanelGeometry::minimumSide));
    resize(int(CanvasPanelGeometry::defaultWidth), int(CanvasPanelGeometry::defaultHeight));
    setMouseTracking(true);

    m_strip = new CanvasChromeItem(CanvasChromeItem::Kind::strip, this);
    m_grip = new CanvasChromeItem(CanvasChromeItem::Kind::grip, this);
    m_close = new QToolButton(this);
    m_close->setObjectName(QStringLiteral("canvasCloseButton"));
    m_close->setToolTip(QStringLiteral("Close"));
    m_close->setAccessibleName(QStringLiteral("Close"));
    m_close->setFocusPolicy(Qt::StrongFocus);
    m_close->setAutoRaise(true);
    m_close->setCursor(Qt::ArrowCursor);
    m_close->installEventFilter(this);
    connect(m_close, &QToolButton::clicked, this, [this] {
        if (m_hooks.closeRequested)
            m_hooks.closeRequested();
    });
    auto *closeShortcut = new QShortcut(QKeySequence::Close, this);
    closeShortcut->setContext(Qt::WindowShortcut);
    connect(closeShortcut, &QShortcut::activated, m_close, &QToolButton::click);

    m_fade.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_fade, &QVariantAnimation::valueChanged, this,
        [this](const QVariant &value) { applyChromeOpacity(value.toDouble()); });
    applyChromeOpacity(0);

    // A move is saved once the panel comes to rest, not for every step.
    m_frameSettled.setSingleShot(true);
    m_frameSettled.setInterval(250);
    connect(&m_frameSettled, &QTimer::timeout, this, [this] {
        if (m_hooks.frameChanged && isVisible())
            m_hooks.frameChanged();
    });
}

void CanvasPanelWindow::setContent(QWebEngineView *view)
{
    m_view = view;
    view->setParent(this);
    view->lower();
    layoutChrome();
}

void CanvasPanelWindow::layoutChrome()
{
    const QRect inner = rect().adjusted(1, 1, -1, -1);
    if (m_view) {
        m_view->setGeometry(inner);
        QPainterPath path;
        path.addRoundedRect(QRectF(0, 0, inner.width(), inner.height()), cornerRadius - 1, cornerRadius - 1);
        m_view->setMask(QRegion(path.toFillPolygon().toPolygon()));
    }
    m_strip->setGeometry(0, 0, width(), stripHeight);
    m_close->setGeometry(width() - closeInset - closeSize, closeInset, closeSize, closeSize);
    m_grip->setGeometry(width() - gripSize, height() - gripSize, gripSize, gripSize);
    m_strip->raise();
    m_grip->raise();
    m_close->raise();
}

void CanvasPanelWindow::applyChromeOpacity(double value)
{
    m_chromeOpacity = value;
    // Below this the chrome takes no clicks: they reach the page.
    const bool live = value > 0.02;
    m_strip->setVisible(live);
    m_grip->setVisible(live);
    // The close button stays in the focus chain; while hidden it is drawn fully transparent
    // and lets clicks through to the page.
    m_close->setAttribute(Qt::WA_TransparentForMouseEvents, !live && !m_close->hasFocus());
    // The backdrop is a dark, translucent disc in both appearances, as over any page; dark
    // enough that the cross reads at 4.5:1 over a white page.
    m_close->setStyleSheet(QStringLiteral("QToolButton { border: 1px solid rgba(255,255,255,%1); border-radius: 10px;"
                                          " background: rgba(0,0,0,%2); color: rgba(255,255,255,%3);"
                                          " font: 600 10px; padding: 0; }"
                                          "QToolButton:focus { border: 2px solid %4; }")
                               .arg(0.22 * value)
                               .arg(0.62 * value)
                               .arg(0.92 * value)
                               .arg(palette().color(QPalette::Highlight).name()));
    m_close->setText(value > 0.02 || m_close->hasFocus() ? QStringLiteral("\u2715") : QString());
    update();
    m_grip->update();
}

void CanvasPanelWindow::setChromeShown(bool shown, bool animated)
{
    const double target = shown ? 1.0 : 0.0;
    m_fade.stop();
    if (!animated) {
        applyChromeOpacity(target);
        return;
    }
    m_fade.setDuration(shown ? 120 : 160);
    m_fade.setStartValue(m_chromeOpacity);
    m_fade.setEndValue(target);
    m_fade.start();
}

void CanvasPanelWindow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(palette().color(QPalette::Window));
    p.drawRoundedRect(box, cornerRadius, cornerRadius);
    const bool dark = ReadableColors::isDark(palette());
    QColor border = dark ? QColor(255, 255, 255, 40) : QColor(0, 0, 0, 30);
    if (m_chromeOpacity > 0.02)
        border = dark ? QColor(255, 255, 255, int(40 + 30 * m_chromeOpacity))
                      : QColor(0, 0, 0, int(30 + 16 * m_chromeOpacity));
    p.setPen(QPen(border, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box, cornerRadius, cornerRadius);
}

void CanvasPanelWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutChrome();
}

void CanvasPanelWindow::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    if (isVisible())
        m_frameSettled.start();
}

void CanvasPanelWindow::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    setChromeShown(true);
}

void CanvasPanelWindow::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    if (!m_close->hasFocus())
        setChromeShown(false);
}

bool CanvasPanelWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Reaching the close button from the keyboard shows the chrome around it.
    if (watched == m_close && event->type() == QEvent::FocusIn)
        setChromeShown(true);
    else if (watched == m_close && event->type() == QEvent::FocusOut && !underMouse())
        setChromeShown(false);
    return QWidget::eventFilter(watched, event);
}

void CanvasPanelWindow::beginResize(const QPoint &globalPos)
{
    m_resizeStart = globalPos;
    m_resizeStartFrame = geometry();
}

void CanvasPanelWindow::continueResize(const QPoint &globalPos)
{
    const QPoint delta = globalPos - m_resizeStart;
    const int side = int(CanvasPanelGeometry::minimumSide);
    QRect frame(m_resizeStartFrame.topLeft(),
        QSize(std::max(m_resizeStartFrame.width() + delta.x(), side),
            std::max(m_resizeStartFrame.height() + delta.y(), side)));
    if (QScreen *screen = this->screen()) {
        const double primaryHeight = QGuiApplication::primaryScreen()->geometry().height();
        const CanvasPanelGeometry::YUpSpace space { primaryHeight };
        frame = space
                    .toQt(CanvasPanelGeometry::constrainFrame(
                        space.fromQt(QRectF(frame)), space.fromQt(QRectF(screen->availableGeometry()))))
                    .toRect();
    }
    setGeometry(frame);
}

// ---- surface ----

CanvasWebSurface::CanvasWebSurface(Setup setup)
{
    m_window = new CanvasPanelWindow(setup.hooks);
    m_profile = new QWebEngineProfile(m_window);
    m_profile->installUrlSchemeHandler(CanvasScheme::scheme, new CanvasSchemeHandler(setup.canvasRoot, m_profile));
    QWebEngineSettings *settings = m_profile->settings();
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, true);

    m_page = new CanvasWebPage(m_profile, setup.canvasRoot, setup.hooks, m_profile);
    auto *channel = new QWebChannel(m_page);
    auto *bridge = new CanvasBridgeObject(channel);
    QPointer<CanvasWebPage> page(m_page);
    bridge->onPost = [page, hook = setup.hooks.a2uiMessage](const QString &json) {
        if (page && hook)
            hook(json, page->url());
    };
    channel->registerObject(QStringLiteral("vantrelCanvasBridge"), bridge);
    m_page->setWebChannel(channel, QWebEngineScript::MainWorld);
    m_page->scripts().insert(documentScript(QStringLiteral("vantrel-canvas-channel"), channelShim()));
    m_page->scripts().insert(documentScript(QStringLiteral("vantrel-canvas-a2ui-bridge"), setup.bridgeScript));
    QObject::connect(m_page, &QWebEnginePage::loadFinished, m_page, [hook = setup.hooks.loadFinished](bool) {
        if (hook)
            hook();
    });

    m_view = new QWebEngineView(m_window);
    // The panel is hidden, not closed, between uses: its page is not read meanwhile.
    keepHiddenPagesUnread(m_view);
    m_view->setPage(m_page);
    m_view->setContextMenuPolicy(setup.developerTools ? Qt::DefaultContextMenu : Qt::NoContextMenu);
    m_window->setContent(m_view);
    m_evaluator = std::make_unique<WebEnginePageEvaluator>(m_page);
}

CanvasWebSurface::~CanvasWebSurface()
{
    m_evaluator.reset();
    if (m_window) {
        // The page goes before its profile (the profile owns it, the window owns the profile).
        m_view->setPage(nullptr);
        delete m_page;
        delete m_window.data();
    }
}

void CanvasWebSurface::load(const QUrl &url)
{
    m_page->load(url);
}

QUrl CanvasWebSurface::currentUrl() const
{
    return m_page->url();
}

void CanvasWebSurface::reload()
{
    m_page->triggerAction(QWebEnginePage::Reload);
}

QCoro::Task<QImage> CanvasWebSurface::snapshot()
{
    QPointer<QWebEngineView> view(m_view);
    if (!view || !m_window || !m_window->isVisible())
        co_return QImage();
    // The chrome is not part of the page's picture.
    const QPixmap pixmap = view->grab();
    co_return pixmap.toImage();
}

void CanvasWebSurface::present(const QRect &frame)
{
    m_window->setGeometry(frame);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    m_view->setFocus(Qt::OtherFocusReason);
}

void CanvasWebSurface::setFrame(const QRect &frame)
{
    m_window->setGeometry(frame);
}

QRect CanvasWebSurface::frame() const
{
    return m_window->isVisible() || m_window->testAttribute(Qt::WA_WState_Created) ? m_window->geometry() : QRect();
}

void CanvasWebSurface::hide()
{
    m_window->hide();
}

bool CanvasWebSurface::isShown() const
{
    return m_window && m_window->isVisible();
}

void CanvasWebSurface::registerScheme()
{
    QWebEngineUrlScheme scheme(CanvasScheme::scheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // A secure context (pages get crypto.randomUUID); no access to local files.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme);
    QWebEngineUrlScheme::registerScheme(scheme);
}

CanvasSurfaceFactory CanvasWebSurface::factory()
{
    return [](CanvasSurface::Setup setup) -> std::unique_ptr<CanvasSurface> {
        return std::make_unique<CanvasWebSurface>(std::move(setup));
    };
}

} // namespace vantrel
