#include "NotifyOverlayPanel.h"

#include "Vantrel/Support/Widgets/PaletteStyleSheet.h"

#include "OverlayPanelFactory.h"
#include "Vantrel/Overlay/NotifyOverlayController.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QVBoxLayout>

namespace vantrel {

NotifyOverlayPanel::NotifyOverlayPanel() = default;

NotifyOverlayPanel::~NotifyOverlayPanel()
{
    delete m_window;
}

void NotifyOverlayPanel::ensureWindow()
{
    if (m_window)
        return;
    using Controller = NotifyOverlayController;
    m_window = OverlayPanelFactory::makePanel(
        QSize(Controller::width, Controller::minHeight), OverlayPanelFactory::Level::statusBar, true, false);
    m_window->installEventFilter(this);
    auto *card = new QWidget(m_window);
    card->setObjectName(QStringLiteral("notifyCard"));
    PaletteStyleSheet::set(card, [](const QPalette &around) {
        return QStringLiteral("#notifyCard { background: %1; border: 1px solid rgba(0,0,0,20); border-radius: 12px; }")
            .arg(around.color(QPalette::Window).name());
    });
    auto *outer = new QVBoxLayout(m_window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(Controller::padding, Controller::padding, Controller::padding, Controller::padding);
    layout->setSpacing(Controller::spacing);
    m_title = new QLabel(card);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(Controller::titleFont());
    m_body = new QLabel(card);
    m_body->setTextFormat(Qt::PlainText);
    m_body->setFont(Controller::bodyFont());
    m_body->setWordWrap(true);
    m_body->setForegroundRole(QPalette::PlaceholderText);
    m_body->setMaximumHeight(Controller::bodyMaxLines * QFontMetrics(Controller::bodyFont()).lineSpacing());
    layout->addWidget(m_title);
    layout->addWidget(m_body, 1, Qt::AlignTop);
    for (QWidget *child :
        { static_cast<QWidget *>(card), static_cast<QWidget *>(m_title), static_cast<QWidget *>(m_body) })
        child->installEventFilter(this);
}

void NotifyOverlayPanel::present(const QString &title, const QString &body, const QRect &frame, bool wasVisible)
{
    ensureWindow();
    m_title->setText(title);
    m_body->setText(body);
    if (wasVisible) {
        OverlayPanelFactory::animateFrame(m_window, frame, 120);
        m_window->show();
        m_window->raise();
    } else {
        OverlayPanelFactory::animatePresent(m_window, frame.translated(0, 6), frame, 180);
    }
}

void NotifyOverlayPanel::dismiss(std::function<void()> hidden)
{
    if (m_window)
        OverlayPanelFactory::animateDismissAndHide(m_window, 8, 6, 160, std::move(hidden));
}

bool NotifyOverlayPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease && m_window && m_clicked) {
        m_clicked();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vantrel
