#include "VoiceWakeOverlayWindow.h"

#include "VoiceWakeOverlayView.h"

#include "Vantrel/Overlay/Widgets/OverlayPanelFactory.h"
#include "Vantrel/VoiceOverlay/VoiceWakeOverlayController.h"

#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

namespace vantrel {

VoiceWakeOverlayWindow::VoiceWakeOverlayWindow(VoiceWakeOverlayController &controller)
    : m_controller(controller)
{
    m_window = OverlayPanelFactory::makePanel(
        QSize(VoiceWakeOverlayController::panelWidth, 80), OverlayPanelFactory::Level::floating, false, false);
    m_window->setObjectName(QStringLiteral("voiceWakeOverlay"));
    m_window->setWindowTitle(tr("Voice transcript"));
    auto *layout = new QVBoxLayout(m_window);
    layout->setContentsMargins(0, 0, 0, 0);
}

VoiceWakeOverlayWindow::~VoiceWakeOverlayWindow()
{
    delete m_window.data();
}

std::unique_ptr<VoiceWakeOverlayPanel> VoiceWakeOverlayWindow::make(VoiceWakeOverlayController &controller)
{
    return std::make_unique<VoiceWakeOverlayWindow>(controller);
}

QWidget *VoiceWakeOverlayWindow::window() const
{
    return m_window;
}

VoiceWakeOverlayView *VoiceWakeOverlayWindow::view() const
{
    return m_view;
}

void VoiceWakeOverlayWindow::present(const QRect &frame, bool firstShow)
{
    if (!m_window)
        return;
    // The content starts over at every first show: hover and focus state begin afresh. While
    // shown it stays and follows the model (a partial result must not rebuild the card).
    if (firstShow || !m_view) {
        delete m_view.data();
        m_view = new VoiceWakeOverlayView(m_controller, m_window);
        m_window->layout()->addWidget(m_view);
        connect(m_view, &VoiceWakeOverlayView::focusWanted, this, &VoiceWakeOverlayWindow::setAcceptsFocus);
        m_view->show();
    }
    if (firstShow) {
        m_fading = false;
        setAcceptsFocus(m_controller.model().isEditing);
        OverlayPanelFactory::animatePresent(m_window, frame.translated(0, 6), frame, presentMs);
    } else {
        OverlayPanelFactory::animateFrameAndReveal(m_window, frame, moveMs);
        m_window->raise();
    }
}

void VoiceWakeOverlayWindow::orderFront()
{
    if (m_window && m_window->isVisible())
        m_window->raise();
}

void VoiceWakeOverlayWindow::moveTo(const QRect &frame)
{
    if (!m_window || m_fading)
        return;
    OverlayPanelFactory::animateFrameAndReveal(m_window, frame, moveMs);
}

void VoiceWakeOverlayWindow::fadeOut(Fade fade, std::function<void()> completion)
{
    if (!m_window) {
        if (completion)
            completion();
        return;
    }
    m_fading = true;
    setAcceptsFocus(false);
    const QRect from = m_window->geometry();
    QRect to = from;
    switch (fade) {
    case Fade::shrink: {
        const QSize size(qRound(from.width() * 0.95), qRound(from.height() * 0.95));
        to = QRect(QPoint(0, 0), size);
        to.moveCenter(from.center());
        break;
    }
    case Fade::inPlace:
        break;
    case Fade::drift:
        to = from.translated(8, -6);
        break;
    }
    QPointer<VoiceWakeOverlayWindow> self(this);
    OverlayPanelFactory::animateDismissToFrame(m_window, to, fadeMs, [self, completion = std::move(completion)] {
        if (self)
            self->m_fading = false;
        if (completion)
            completion();
    });
}

void VoiceWakeOverlayWindow::orderOut()
{
    if (!m_window)
        return;
    m_fading = false;
    setAcceptsFocus(false);
    m_window->hide();
}

void VoiceWakeOverlayWindow::setAcceptsFocus(bool accepts)
{
    if (!m_window)
        return;
    // The panel never takes focus from the user's application, except while they edit in it.
    m_window->setAttribute(Qt::WA_X11DoNotAcceptFocus, !accepts);
    QWindow *handle = m_window->windowHandle();
    if (!handle || !m_window->isVisible()) {
        m_window->setWindowFlag(Qt::WindowDoesNotAcceptFocus, !accepts);
        return;
    }
    // Changing the widget's flags would hide the shown window: the native window changes.
    handle->setFlag(Qt::WindowDoesNotAcceptFocus, !accepts);
    if (accepts)
        handle->requestActivate();
}

} // namespace vantrel
