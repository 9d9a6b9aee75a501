#include "TalkOverlayPanel.h"

#include "TalkOrbView.h"

#include "Vantrel/Overlay/Widgets/OverlayPanelFactory.h"
#include "Vantrel/Platform/DesktopCompositing.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

namespace vantrel {

TalkOverlayPanel::TalkOverlayPanel(const TalkOverlayController *overlay,
    std::function<std::optional<QString>()> seamColorHex, TalkModeController *controller, Surroundings surroundings)
    : m_surroundings(std::move(surroundings))
{
    if (!m_surroundings.composited)
        m_surroundings.composited = &DesktopCompositing::isActive;
    const int side = TalkOverlayController::panelSize;
    m_window = OverlayPanelFactory::makePanel(QSize(side, side), OverlayPanelFactory::Level::floating, false, true);
    m_window->setObjectName(QStringLiteral("talkOverlayPanel"));
    auto *layout = new QVBoxLayout(m_window);
    layout->setContentsMargins(0, 0, 0, 0);
    m_orb = new TalkOrbView(overlay, std::move(seamColorHex), TalkOrbView::actionsFor(controller), m_window);
    layout->addWidget(m_orb);
    QObject::connect(m_orb, &TalkOrbView::shapeChanged, m_window, [this] { applyShape(); });
    m_trayFollow = new QTimer(m_window);
    m_trayFollow->setObjectName(QStringLiteral("trayFollow"));
    m_trayFollow->setInterval(trayFollowMs);
    QObject::connect(m_trayFollow, &QTimer::timeout, m_window, [this] { followTrayIcon(); });
}

TalkOverlayPanel::~TalkOverlayPanel()
{
    delete m_window.data();
}

QRect TalkOverlayPanel::targetFrame(const QRect &available)
{
    return TalkOrbGeometry::panelFrame(available, TalkOverlayController::panelSize, QRect(), std::nullopt);
}

void TalkOverlayPanel::applyShape()
{
    if (m_window)
        m_window->setMask(m_orb->shape());
}

void TalkOverlayPanel::present(bool animate)
{
    if (!m_window)
        return;
    ++m_presents;
    // A compositor may have started or stopped since the last time.
    m_orb->setComposited(m_surroundings.composited());
    m_orb->reset();
    applyShape();
    const std::optional<QRect> trayIcon = m_surroundings.trayIcon ? m_surroundings.trayIcon() : std::nullopt;
    const QRect target = placeFor(trayIcon);
    m_placed = target;
    m_trayIconAt = trayIcon;
    if (m_surroundings.trayIcon)
        m_trayFollow->start();
    if (animate) {
        OverlayPanelFactory::animatePresent(
            m_window, target.translated(0, 6), target, TalkOverlayController::presentMs);
        return;
    }
    // Also ends a dismissal still running: its completion sees the newer present.
    m_window->setWindowOpacity(1);
    m_window->setGeometry(target);
    m_window->show();
    m_window->raise();
}

QRect TalkOverlayPanel::placeFor(const std::optional<QRect> &trayIcon) const
{
    QScreen *screen = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
    return screen ? TalkOrbGeometry::panelFrame(
               screen->availableGeometry(), TalkOverlayController::panelSize, m_orb->shape().boundingRect(), trayIcon)
                  : QRect();
}

void TalkOverlayPanel::followTrayIcon()
{
    if (!m_window || !m_window->isVisible()) {
        m_trayFollow->stop();
        return;
    }
    // Moved by the user (or still sliding in): its place is not the tray's to change.
    if (m_window->geometry() != m_placed)
        return;
    const std::optional<QRect> trayIcon = m_surroundings.trayIcon();
    if (trayIcon == m_trayIconAt)
        return;
    m_trayIconAt = trayIcon;
    const QRect target = placeFor(trayIcon);
    if (target.isEmpty() || target == m_placed)
        return;
    m_placed = target;
    m_window->setGeometry(target);
}

void TalkOverlayPanel::dismiss(std::function<void()> completion)
{
    if (!m_window) {
        if (completion)
            completion();
        return;
    }
    const quint64 presents = m_presents;
    QPointer<QWidget> window = m_window;
    OverlayPanelFactory::animateDismiss(
        m_window, 6, 6, TalkOverlayController::dismissMs, [this, window, presents, completion = std::move(completion)] {
            if (!window)
                return;
            if (m_presents == presents)
                window->hide();
            if (completion)
                completion();
        });
}

} // namespace vantrel
