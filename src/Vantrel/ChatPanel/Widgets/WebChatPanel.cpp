#include "Vantrel/ChatPanel/Widgets/WebChatPanel.h"

#include "Vantrel/ChatPanel/PanelChatLogic.h"
#include "Vantrel/ChatPanel/Widgets/PanelGlyphs.h"
#include "Vantrel/Dictation/InlineSpeechRecognizer.h"
#include "Vantrel/MainWindow/MainWindowPresenter.h"
#include "Vantrel/MainWindow/VantrelTheme.h"
#include "Vantrel/Platform/DesktopCompositing.h"
#include "Vantrel/Support/X11Connection.h"
#include "VantrelKit/Lifetime/SharedInstance.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QParallelAnimationGroup>
#include <QPlainTextEdit>
#include <QPropertyAnimation>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include <xcb/xcb.h>

namespace vantrel {

namespace {

constexpr int cornerRadius = 16;
constexpr int slideOffset = 8;
constexpr int fadeMs = 180;

xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, uint16_t(qstrlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return result;
}

std::optional<QRect> primaryAvailableArea()
{
    if (QScreen *screen = QGuiApplication::primaryScreen())
        return screen->availableGeometry();
    const auto screens = QGuiApplication::screens();
    if (!screens.isEmpty())
        return screens.first()->availableGeometry();
    return std::nullopt;
}

// Wayland compositors draw every window themselves: translucency always works, while a
// window's overall opacity is not the client's to set (Qt's Wayland platform warns at each try).
bool onWayland()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

} // namespace

bool WebChatPanel::hasCompositor()
{
    return DesktopCompositing::isActive();
}

WebChatPanel::WebChatPanel(WebChatHostWindowController &controller, Options options)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_controller(controller)
    , m_options(std::move(options))
{
    if (!m_options.availableArea)
        m_options.availableArea = &primaryAvailableArea;
    if (!m_options.openInMainWindow) {
        m_options.openInMainWindow = [](const QString &sessionKey) {
            if (MainWindowPresenter *main = SharedInstance<MainWindowPresenter>::current())
                main->show(sessionKey, false);
        };
    }
    if (!m_options.nowMs)
        m_options.nowMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
    setWindowTitle(QStringLiteral("Vantrel Chat"));
    setObjectName(QStringLiteral("WebChatPanel"));
    m_translucent = hasCompositor();
    setAttribute(Qt::WA_TranslucentBackground, m_translucent);
    setPalette(VantrelTheme::palette());
    setAutoFillBackground(false);
    resize(PanelChatLogic::panelSize);

    chat::VantrelChatViewModel &model = *m_controller.viewModel();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *toolbar = new QHBoxLayout();
    toolbar->setContentsMargins(10, 6, 10, 6);
    toolbar->setSpacing(0);
    m_close = PanelStyle::iconButton(QStringLiteral("xmark"), 13, PanelStyle::secondaryText(), QString(), this, 28);
    m_close->setAccessibleName(QStringLiteral("Close"));
    connect(m_close, &QToolButton::clicked, this, [this] { m_controller.close(); });
    toolbar->addWidget(m_close);
    toolbar->addStretch(1);
    m_openFull = PanelStyle::iconButton(QStringLiteral("arrow.up.left.and.arrow.down.right"), 12,
        VantrelTheme::textSecondary(), QStringLiteral("Open full window"), this, 28);
    connect(m_openFull, &QToolButton::clicked, this, [this] {
        // The conversation the panel shows now, which a new chat may have changed.
        const QString key = m_controller.viewModel()->sessionKey();
        m_controller.close();
        m_options.openInMainWindow(key);
    });
    toolbar->addWidget(m_openFull);
    m_newChat = PanelStyle::iconButton(
        QStringLiteral("square.and.pencil"), 12, VantrelTheme::textSecondary(), QStringLiteral("New chat"), this, 28);
    connect(m_newChat, &QToolButton::clicked, this,
        [this] { m_controller.viewModel()->switchSession(PanelChatLogic::newChatSessionKey(m_options.nowMs())); });
    toolbar->addWidget(m_newChat);
    layout->addLayout(toolbar);

    m_view = new PanelChatView(
        model, m_options.environment, [this] { toggleMic(); }, this);
    layout->addWidget(m_view, 1);
    QPalette dark = VantrelTheme::palette();
    dark.setColor(QPalette::Window, Qt::transparent);
    dark.setColor(QPalette::Base, Qt::transparent);
    m_view->setPalette(dark);
}

WebChatPanel::~WebChatPanel()
{
    if (m_micRecording) {
        if (InlineSpeechRecognizer *engine
            = m_options.dictation ? m_options.dictation : SharedInstance<InlineSpeechRecognizer>::current())
            engine->stop();
    }
}

std::function<std::unique_ptr<PanelWindow>(WebChatHostWindowController &)> WebChatPanel::factory(
    std::function<Options()> options)
{
    return [options = std::move(options)](WebChatHostWindowController &controller) -> std::unique_ptr<PanelWindow> {
        return std::make_unique<WebChatPanel>(controller, options ? options() : Options {});
    };
}

bool WebChatPanel::isAnimating() const
{
    return m_animation && m_animation->state() == QAbstractAnimation::Running;
}

void WebChatPanel::makeSticky()
{
    if (m_madeSticky)
        return;
    m_madeSticky = true;
    xcb_connection_t *connection = X11Connection::get();
    if (!connection)
        return;
    // On every workspace: the desktop number "all" before the window is mapped.
    const xcb_atom_t desktop = atom(connection, "_NET_WM_DESKTOP");
    if (desktop == XCB_ATOM_NONE)
        return;
    const quint32 all = 0xFFFFFFFF;
    xcb_change_property(
        connection, XCB_PROP_MODE_REPLACE, xcb_window_t(winId()), desktop, XCB_ATOM_CARDINAL, 32, 1, &all);
    xcb_flush(connection);
}

void WebChatPanel::presentPanel()
{
    const QRect target = PanelChatLogic::centeredPanelFrame(m_options.availableArea());
    if (isVisible()) {
        if (m_animation)
            m_animation->stop();
        if (!onWayland())
            setWindowOpacity(1.0);
        setGeometry(target);
        raise();
        activateWindow();
        m_view->composerText()->setFocus();
        return;
    }
    makeSticky();
    if (m_animation)
        m_animation->stop();
    if (!m_options.animate || onWayland()) {
        // Where the panel cannot fade in, it appears at once; the compositor places it.
        setGeometry(target);
        if (!onWayland())
            setWindowOpacity(1.0);
        show();
        raise();
        activateWindow();
        m_view->composerText()->setFocus();
        return;
    }
    // Slides down into place from within the free area: a panel as tall as that area only fades in
    // (from above it would cross the panels' strip).
    QRect start = target.translated(0, -slideOffset);
    if (const std::optional<QRect> area = m_options.availableArea(); area && start.top() < area->top())
        start.moveTop(std::min(area->top(), target.top()));
    setGeometry(start);
    setWindowOpacity(0.0);
    show();
    raise();
    activateWindow();
    m_view->composerText()->setFocus();
    auto *group = new QParallelAnimationGroup(this);
    auto *slide = new QPropertyAnimation(this, "geometry", group);
    slide->setDuration(fadeMs);
    slide->setEasingCurve(QEasingCurve::OutCubic);
    slide->setEndValue(target);
    auto *fade = new QPropertyAnimation(this, "windowOpacity", group);
    fade->setDuration(fadeMs);
    fade->setEasingCurve(QEasingCurve::OutCubic);
    fade->setEndValue(1.0);
    group->addAnimation(slide);
    group->addAnimation(fade);
    m_animation = group;
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

void WebChatPanel::hidePanel()
{
    if (m_animation)
        m_animation->stop();
    if (!onWayland())
        setWindowOpacity(1.0);
    hide();
}

void WebChatPanel::toggleMic()
{
    InlineSpeechRecognizer *engine
        = m_options.dictation ? m_options.dictation : SharedInstance<InlineSpeechRecognizer>::current();
    if (!engine)
        return;
    if (m_micRecording) {
        // The flag turns off when the engine reports that it stopped.
        engine->stop();
        return;
    }
    QPointer<WebChatPanel> self(this);
    QPointer<chat::VantrelChatViewModel> model(m_controller.viewModel());
    engine->start(
        [model](const QString &transcript) {
            if (model)
                model->setInput(transcript);
        },
        [self, dictation = QPointer<InlineSpeechRecognizer>(engine)](bool active) {
            if (self)
                self->setMicRecording(active, active && dictation ? dictation->language() : QString(),
                    !active && dictation ? dictation->problem() : QString());
        });
}

void WebChatPanel::setMicRecording(bool recording, const QString &language, const QString &problem)
{
    m_micRecording = recording;
    m_view->setMicRecording(recording, language, problem);
}

void WebChatPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = VantrelTheme::bgPrimary();
    if (m_translucent)
        fill.setAlphaF(0.96f);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
    painter.fillPath(path, fill);
    painter.setPen(QPen(PanelStyle::white(0.08), 1));
    painter.drawPath(path);
}

void WebChatPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_translucent)
        return;
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

} // namespace vantrel
