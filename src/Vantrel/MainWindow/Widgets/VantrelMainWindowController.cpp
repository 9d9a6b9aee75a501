#include "Vantrel/MainWindow/Widgets/VantrelMainWindowController.h"

#include "Vantrel/MainWindow/AppWindowRouter.h"
#include "Vantrel/MainWindow/VantrelMainViewModel.h"
#include "Vantrel/MainWindow/VantrelTheme.h"
#include "Vantrel/MainWindow/Widgets/VantrelMainView.h"
#include "Vantrel/Platform/UserDefaults.h"
#include "Vantrel/Shell/DockIconManager.h"
#include "Vantrel/Shell/WindowPlacement.h"
#include "Vantrel/State/VisibleChatSession.h"
#include "Vantrel/Support/Widgets/WindowScreenFit.h"

#include "VantrelKit/Lifetime/SharedInstance.h"
#include "VantrelKit/Platform/HeapRelease.h"

#include <QApplication>
#include <QCloseEvent>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>

namespace vantrel {

namespace {

void updateDockVisibility()
{
    if (DockIconManager *dock = SharedInstance<DockIconManager>::current())
        dock->updateDockVisibility();
}

void temporarilyShowDock()
{
    if (DockIconManager *dock = SharedInstance<DockIconManager>::current())
        dock->temporarilyShowDock();
}

} // namespace

VantrelMainWindow::VantrelMainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Vantrel"));
    setObjectName(QStringLiteral("VantrelMainWindow"));
    setPalette(VantrelTheme::palette());
    // Dialogs and menus opened from the window take its palette.
    setAttribute(Qt::WA_WindowPropagation);
    setAutoFillBackground(true);
}

void VantrelMainWindow::closeEvent(QCloseEvent *event)
{
    // Never closed: hidden. The controller destroys a window that stays hidden; the conversation
    // and tab live in its model.
    event->ignore();
    hide();
    updateDockVisibility();
}

void VantrelMainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    Q_EMIT shown();
}

void VantrelMainWindow::hideEvent(QHideEvent *event)
{
    QMainWindow::hideEvent(event);
    Q_EMIT hidden();
}

void VantrelMainWindow::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    if (isVisible())
        Q_EMIT geometryChangedByUser();
}

void VantrelMainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    if (isVisible())
        Q_EMIT geometryChangedByUser();
}

VantrelMainWindowController::VantrelMainWindowController(Dependencies deps, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(deps))
{
    if (!m_deps.defaults)
        m_deps.defaults = UserDefaults::standard();
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(400);
    connect(&m_saveTimer, &QTimer::timeout, this, &VantrelMainWindowController::saveGeometry);
    m_releaseTimer.setParent(this);
    m_releaseTimer.setSingleShot(true);
    m_releaseTimer.setInterval(m_deps.releaseDelay.value_or(std::chrono::seconds(5)));
    connect(&m_releaseTimer, &QTimer::timeout, this, &VantrelMainWindowController::releaseHiddenWindow);
}

VantrelMainWindowController::~VantrelMainWindowController()
{
    delete m_window.data();
}

QWindow *VantrelMainWindowController::window() const
{
    return m_window ? m_window->windowHandle() : nullptr;
}

std::optional<QString> VantrelMainWindowController::visibleSessionKey() const
{
    if (!m_window || !m_window->isVisible() || !m_model)
        return std::nullopt;
    return m_model->chatViewModel().sessionKey();
}

void VantrelMainWindowController::show(const std::optional<QString> &sessionKey, bool resetToChat)
{
    // Every road to this window (the tray, the chat panel, a second start, a link) ends here:
    // while onboarding runs it comes forward instead and says why.
    if (AppWindowRouter::showOnboardingInsteadOf(
            sessionKey ? AppWindowRouter::WindowRequest::chat : AppWindowRouter::WindowRequest::mainWindow))
        return;
    if (!m_model) {
        // A first show starts fresh.
        m_model = m_deps.makeModel ? m_deps.makeModel() : std::make_unique<VantrelMainViewModel>();
        if (sessionKey)
            m_model->switchToSession(*sessionKey);
        else
            m_model->newChat();
    } else if (sessionKey || resetToChat) {
        m_model->setSelectedTab(VantrelTab::chat);
        if (sessionKey)
            m_model->switchToSession(*sessionKey);
        else
            m_model->newChat();
    }
    // After a release, the window is rebuilt from the kept model: same conversation, same tab.
    if (!m_window)
        createWindow();
    bringToFront();
}

VantrelMainWindow *VantrelMainWindowController::makeWindow(VantrelMainViewModel &model)
{
    auto *window = new VantrelMainWindow();
    window->setCentralWidget(new VantrelMainView(model, window));
    // 1050 x 700 where the screen's free area has room for it; on a smaller one (a laptop at
    // 125 %) the window fits the free area and its content scrolls.
    WindowScreenFit::setMinimumSizeOnScreen(window, minimumSize);
    QScreen *screen = QGuiApplication::primaryScreen();
    window->resize(contentSize(screen ? std::optional<QRect>(screen->availableGeometry()) : std::nullopt));
    // Its frame centred, once the window manager's frame is known (centring the window's own
    // size as if it were the frame put the frame's height below the centre).
    WindowScreenFit::centerOnScreen(window);
    return window;
}

void VantrelMainWindowController::createWindow()
{
    VantrelMainWindow *window = makeWindow(*m_model);
    m_view = static_cast<VantrelMainView *>(window->centralWidget());
    QScreen *screen = QGuiApplication::primaryScreen();
    const QSize size = contentSize(screen ? std::optional<QRect>(screen->availableGeometry()) : std::nullopt);
    m_restoring = true;
    const std::optional<QString> saved = m_deps.defaults->string(geometryDefaultsKey);
    const bool restored = saved && window->restoreGeometry(QByteArray::fromBase64(saved->toLatin1()));
    window->winId(); // the platform window, for the on-screen check
    WindowPlacement::ensureOnScreen(window->windowHandle(), size);
    // The restored geometry is the window's own area: taken as its frame's place, it moved the
    // window down by a title bar at each start.
    if (restored)
        WindowScreenFit::keepOwnArea(window);
    m_restoring = false;

    connect(m_view, &VantrelMainView::hideRequested, window, [window] {
        window->hide();
        updateDockVisibility();
    });
    connect(window, &VantrelMainWindow::hidden, this, &VantrelMainWindowController::saveGeometry);
    connect(window, &VantrelMainWindow::hidden, &m_releaseTimer, qOverload<>(&QTimer::start));
    connect(window, &VantrelMainWindow::shown, &m_releaseTimer, &QTimer::stop);
    // What the window shows, for the approval prompts and talk mode: while visible, the chat's
    // session, which switching conversations changes.
    connect(window, &VantrelMainWindow::shown, this, &VantrelMainWindowController::reportVisibleSession);
    connect(window, &VantrelMainWindow::hidden, this, &VantrelMainWindowController::reportVisibleSession);
    connect(&m_model->chatViewModel(), &chat::VantrelChatViewModel::sessionKeyChanged, this,
        &VantrelMainWindowController::reportVisibleSession);
    connect(window, &VantrelMainWindow::geometryChangedByUser, this, [this] {
        if (!m_restoring)
            m_saveTimer.start();
    });
    m_window = window;
}

void VantrelMainWindowController::reportVisibleSession()
{
    if (VisibleChatSession *visible = VisibleChatSession::current())
        visible->reportMainWindow(visibleSessionKey());
}

void VantrelMainWindowController::releaseHiddenWindow()
{
    // Minimised counts as visible: only a window the user closed is released.
    if (!m_window || m_window->isVisible())
        return;
    // A dialog or sheet of the window that is still open keeps it (and what the user typed there).
    const QWidgetList topLevels = QApplication::topLevelWidgets();
    const bool ownsOpenWindow = std::any_of(topLevels.cbegin(), topLevels.cend(), [this](const QWidget *widget) {
        if (widget == m_window || !widget->isVisible())
            return false;
        for (const QWidget *parent = widget->parentWidget(); parent; parent = parent->parentWidget()) {
            if (parent == m_window)
                return true;
        }
        return false;
    });
    if (ownsOpenWindow) {
        m_releaseTimer.start();
        return;
    }
    saveGeometry();
    m_saveTimer.stop();
    VantrelMainWindow *window = m_window;
    m_view = nullptr;
    delete window;
    releaseFreedHeap();
    // What the window's parts hand back later (deferred deletes, caches dropped as their last
    // user goes) stays resident until trimmed again: about 4 MiB in the tray otherwise.
    QTimer::singleShot(std::chrono::seconds(2), this, [] { releaseFreedHeap(); });
}

void VantrelMainWindowController::bringToFront()
{
    temporarilyShowDock();
    m_window->show();
    if (m_window->isMinimized())
        m_window->showNormal();
    m_window->raise();
    m_window->activateWindow();
}

void VantrelMainWindowController::orderOut()
{
    if (m_window)
        m_window->hide();
}

void VantrelMainWindowController::saveGeometry()
{
    m_saveTimer.stop();
    if (!m_window)
        return;
    m_deps.defaults->setString(geometryDefaultsKey, QString::fromLatin1(m_window->saveGeometry().toBase64()));
}

void VantrelMainWindowController::injectAndSend(const QString &message)
{
    if (!m_model)
        return;
    m_model->setSelectedTab(VantrelTab::chat);
    chat::VantrelChatViewModel &chat = m_model->chatViewModel();
    chat.appendOptimisticUserMessage(message);
    chat.setInput(message);
    m_model->setShowingHome(false);
    chat.sendEnsureReady();
}

} // namespace vantrel
