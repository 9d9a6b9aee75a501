#include "Vantrel/Onboarding/Widgets/OnboardingWindow.h"

#include "Vantrel/MainWindow/VantrelTheme.h"
#include "Vantrel/Onboarding/Widgets/OnboardingChatPage.h"
#include "Vantrel/Onboarding/Widgets/OnboardingChrome.h"
#include "Vantrel/Onboarding/Widgets/OnboardingCommandLineToolPage.h"
#include "Vantrel/Onboarding/Widgets/OnboardingConnectToolsPage.h"
#include "Vantrel/Onboarding/Widgets/OnboardingConnectionPage.h"
#include "Vantrel/Onboarding/Widgets/OnboardingPermissionsPage.h"
#include "Vantrel/Onboarding/Widgets/OnboardingReadyPage.h"
#include "Vantrel/Onboarding/Widgets/OnboardingView.h"
#include "Vantrel/Onboarding/Widgets/OnboardingVoiceInputPage.h"
#include "Vantrel/Onboarding/Widgets/OnboardingWelcomePage.h"
#include "Vantrel/Onboarding/Widgets/OnboardingWizardPage.h"
#include "Vantrel/Platform/UserDefaults.h"
#include "Vantrel/Shell/WindowPlacement.h"
#include "VantrelChatUI/VantrelChatViewModel.h"
#include "VantrelDiscovery/GatewayDiscoveryModel.h"
#include "VantrelKit/Async/Detached.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QHideEvent>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

namespace vantrel {

OnboardingWindow::OnboardingWindow(Dependencies dependencies, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_deps(std::move(dependencies))
    , m_discovery(m_deps.makeDiscovery ? m_deps.makeDiscovery() : nullptr)
    , m_workspace(std::make_unique<OnboardingWorkspace>(m_deps.workspace))
    , m_cli(std::make_unique<OnboardingCommandLineTool>(m_deps.cli))
    , m_permissions(std::make_unique<OnboardingPermissions>(m_deps.permissions))
    , m_view(nullptr)
{
    // Each appearance runs the start-up work, bound to this window; the connection page's
    // discovery and port probe run from the flow's monitors.
    OnboardingFlow::Dependencies flowDeps = m_deps.flow;
    flowDeps.startUp = [this] { runDetached(startUp(), QStringLiteral("Onboarding: start up")); };
    if (m_discovery) {
        flowDeps.startDiscovery = [this] { m_discovery->start(); };
        flowDeps.stopDiscovery = [this] { m_discovery->stop(); };
    }
    flowDeps.refreshLocalGatewayProbe = [this] {
        runDetached(
            m_connection->refreshLocalGatewayProbe(), QStringLiteral("Onboarding: refresh local gateway probe"));
    };
    // The first chat lives as long as the window, so leaving its page keeps the conversation.
    if (m_deps.chatTransport)
        m_chatModel = std::make_unique<chat::VantrelChatViewModel>(
            QString::fromLatin1(OnboardingChatKickoff::sessionKey), m_deps.chatTransport);
    if (!flowDeps.kickoffOnboardingChat) {
        flowDeps.kickoffOnboardingChat = [this] {
            if (m_chatModel)
                runDetached(OnboardingChatKickoff::run(*m_chatModel, m_deps.kickoff),
                    QStringLiteral("Onboarding: first chat message"));
        };
    }
    m_flow = std::make_unique<OnboardingFlow>(std::move(flowDeps));
    OnboardingConnection::Dependencies connectionDeps = m_deps.connection;
    connectionDeps.pageInOrder = [this] { return m_flow->activeOrder().contains(OnboardingPage::connection); };
    connectionDeps.cancelWizard
        = [this] { runDetached(m_flow->wizard().cancelIfRunning(), QStringLiteral("Onboarding: cancel wizard")); };
    m_connection = std::make_unique<OnboardingConnection>(std::move(connectionDeps));
    OnboardingConnectedServices::Dependencies servicesDeps = m_deps.services;
    if (!servicesDeps.isSignedIn)
        servicesDeps.isSignedIn = m_deps.flow.isSignedIn;
    m_services = std::make_unique<OnboardingConnectedServices>(std::move(servicesDeps));
    connect(m_workspace.get(), &OnboardingWorkspace::changed, this,
        [this] { m_flow->setNeedsBootstrap(m_workspace->needsBootstrap()); });
    setWindowTitle(QStringLiteral("Welcome to Vantrel"));
    setObjectName(QStringLiteral("OnboardingWindow"));
    setPalette(VantrelTheme::palette());
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, VantrelTheme::bgPrimary());
    setPalette(background);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // White on the accent's fill, as the filled buttons: a band that is seen at once.
    m_requestNote = OnboardingChrome::label(QString(), "subheadline", Qt::white, QFont::DemiBold);
    m_requestNote->setObjectName(QStringLiteral("onboardingRequestNote"));
    m_requestNote->setWordWrap(true);
    m_requestNote->setAlignment(Qt::AlignCenter);
    m_requestNote->setAutoFillBackground(true);
    QPalette notePalette = m_requestNote->palette();
    notePalette.setColor(QPalette::Window, VantrelTheme::accentFill());
    m_requestNote->setPalette(notePalette);
    m_requestNote->setContentsMargins(16, 8, 16, 8);
    m_requestNote->hide();
    column->addWidget(m_requestNote);
    m_view = new OnboardingView(*m_flow, [this](int page) { return pageView(page); });
    column->addWidget(m_view);
    // Moving on answers the note.
    connect(m_flow.get(), &OnboardingFlow::currentPageChanged, m_requestNote, &QWidget::hide);
    // Finish pressed while signed out: the sign-in page came forward, and this says why.
    connect(m_flow.get(), &OnboardingFlow::signInNeededToFinish, this,
        [this] { showRequestNote(QStringLiteral("Sign in to finish setting up Vantrel.")); });
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(400);
    connect(&m_saveTimer, &QTimer::timeout, this, &OnboardingWindow::savePlacement);
    restorePlacement();
}

OnboardingWindow::~OnboardingWindow()
{
    // The view goes before the flow it observes.
    delete m_view;
    m_view = nullptr;
}

QWidget *OnboardingWindow::pageView(int page)
{
    switch (page) {
    case OnboardingPage::welcome:
        return OnboardingChrome::pageFrame(new OnboardingWelcomePage);
    case OnboardingPage::wizard:
        return OnboardingChrome::pageFrame(new OnboardingWizardPage(
            m_flow->wizard(), m_flow->connectionMode(), m_workspace->workspacePath(), m_deps.wizardInputGuard));
    case OnboardingPage::connection:
        if (m_deps.connection.state)
            return OnboardingChrome::pageFrame(
                new OnboardingConnectionPage(*m_connection, m_discovery.get(), *m_deps.connection.state));
        break;
    case OnboardingPage::permissions:
        return OnboardingChrome::pageFrame(new OnboardingPermissionsPage(*m_permissions));
    case OnboardingPage::cli:
        return OnboardingChrome::pageFrame(new OnboardingCommandLineToolPage(*m_cli));
    case OnboardingPage::chat:
        if (m_chatModel)
            return new OnboardingChatPage(*m_chatModel, m_deps.chatReducesMotion);
        break;
    case OnboardingPage::signIn:
        if (m_deps.signInPage)
            return OnboardingChrome::pageFrame(m_deps.signInPage());
        break;
    case OnboardingPage::connectTools:
        return OnboardingChrome::pageFrame(new OnboardingConnectToolsPage(*m_services));
    case OnboardingPage::ready:
        return OnboardingChrome::pageFrame(new OnboardingReadyPage(*m_flow, *m_services, m_deps.auth, m_deps.appState));
    case OnboardingPage::voiceInput:
        if (m_deps.appState)
            return OnboardingChrome::pageFrame(new OnboardingVoiceInputPage(*m_deps.appState, m_deps.microphones));
        break;
    default:
        break;
    }
    return new QWidget;
}

void OnboardingWindow::showRequestNote(const QString &note)
{
    m_requestNote->setText(note);
    m_requestNote->setAccessibleName(note);
    m_requestNote->show();
    // Said to a screen reader too, which otherwise hears only the window coming forward.
    QAccessibleEvent alert(m_requestNote, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

QCoro::Task<void> OnboardingWindow::startUp()
{
    const QPointer<OnboardingWindow> self(this);
    if (m_deps.refreshPermissions) {
        co_await m_deps.refreshPermissions();
        if (!self)
            co_return;
    }
    m_cli->refreshStatus();
    OnboardingWorkspace *workspace = m_workspace.get();
    co_await workspace->loadWorkspaceDefaults();
    if (!self)
        co_return;
    co_await workspace->ensureDefaultWorkspace();
    if (!self)
        co_return;
    workspace->refreshBootstrapStatus();
    if (m_deps.defaults)
        m_connection->setPreferredGatewayID(GatewayDiscoveryPreferences::preferredStableID(*m_deps.defaults));
}

void OnboardingWindow::fitToScreen(Growing growing)
{
    QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The window manager's frame is known once the window is shown; until the window manager has
    // framed the window (its margins still null, or read while it rearranged the window), the
    // frame last read whole, and before any a title bar's worth.
    const bool framed = hasFrame();
    if (framed)
        m_knownFrame = windowHandle()->frameMargins();
    const QMargins frame = m_knownFrame.value_or(QMargins(0, 32, 0, 0));
    const QRect area = screen->availableGeometry();
    QSize size = OnboardingView::windowSizeFor(area.height() - frame.top() - frame.bottom());
    // Once the window manager has the window, the fit only shrinks it: a frame smaller than the
    // guess leaves the window as it was shown (the pages scroll the few pixels), since growing a
    // mapped window races with the window manager's answer to the size it was shown at (Qt has
    // been seen keeping that older size while the server has the new one).
    if (growing == Growing::notOnceMapped)
        size = size.boundedTo(this->size());
    setFixedSize(size);
    // Shown but not framed yet, a move would place the window's own area where its frame is
    // meant to go: the app's fitting places it then, and this once the frame is known.
    if (isVisible() && !framed)
        return;
    // Its frame inside the available area, where the navigation bar can be reached (pos() is
    // the frame's corner).
    QRect placed(pos(), size.grownBy(frame));
    placed.moveLeft(std::clamp(placed.left(), area.left(), std::max(area.left(), area.right() + 1 - placed.width())));
    placed.moveTop(std::clamp(placed.top(), area.top(), std::max(area.top(), area.bottom() + 1 - placed.height())));
    if (placed.topLeft() != pos())
        move(placed.topLeft());
}

bool OnboardingWindow::hasFrame() const
{
    // Null until the window manager has framed the window; read while it rearranges the window,
    // the margins may also come out wrong for a moment.
    const QMargins known = isVisible() && windowHandle() ? windowHandle()->frameMargins() : QMargins();
    return known.top() > 0 && known.top() <= 4 * fontMetrics().height() && known.left() >= 0 && known.right() >= 0
        && known.bottom() >= 0;
}

void OnboardingWindow::restorePlacement()
{
    m_restoring = true;
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(WindowPlacement::centeredFrame(size(), screen).topLeft());
    if (m_deps.defaults) {
        if (const std::optional<QString> saved = m_deps.defaults->string(QString::fromLatin1(geometryKey)))
            restoreGeometry(QByteArray::fromBase64(saved->toLatin1()));
    }
    fitToScreen();
    winId(); // the platform window, for the on-screen check
    // Its showing tells when the window manager has framed it (framing need not move it).
    windowHandle()->installEventFilter(this);
    WindowPlacement::ensureOnScreen(windowHandle(), size());
    m_restoring = false;
}

void OnboardingWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_frameFitted = false;
    // Before the window is mapped (a showing the window system reports comes after): with the
    // frame of an earlier showing, if any.
    if (!event->spontaneous()) {
        m_restoring = true;
        fitToScreen();
        m_restoring = false;
    }
    // Now with the window manager's real frame.
    QTimer::singleShot(0, this, [this] {
        m_restoring = true;
        fitToScreen(Growing::notOnceMapped);
        m_restoring = false;
    });
}

void OnboardingWindow::savePlacement()
{
    m_saveTimer.stop();
    if (m_deps.defaults)
        m_deps.defaults->setString(QString::fromLatin1(geometryKey), QString::fromLatin1(saveGeometry().toBase64()));
}

bool OnboardingWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == windowHandle() && event->type() == QEvent::Expose)
        fitOnceFramed();
    return QWidget::eventFilter(watched, event);
}

bool OnboardingWindow::fitOnceFramed()
{
    // The window manager frames and places the window after it is shown: fitted again once.
    if (m_frameFitted || !isVisible() || !hasFrame())
        return false;
    m_frameFitted = true;
    m_restoring = true;
    fitToScreen(Growing::notOnceMapped);
    m_restoring = false;
    return true;
}

void OnboardingWindow::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    if (fitOnceFramed())
        return;
    if (!m_restoring && isVisible())
        m_saveTimer.start();
}

void OnboardingWindow::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        savePlacement();
}

} // namespace vantrel
