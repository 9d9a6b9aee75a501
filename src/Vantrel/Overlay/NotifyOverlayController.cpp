#include "NotifyOverlayController.h"

#include "Vantrel/Overlay/Widgets/OverlayPanelFactory.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace vantrel {

namespace {
constexpr int edgeMargin = 8;
constexpr int spacing = 6;
constexpr int bodyMaxLines = 4;

QFont titleFont()
{
    QFont font = QApplication::font();
    font.setPointSizeF(13);
    font.setWeight(QFont::DemiBold);
    return font;
}

QFont bodyFont()
{
    QFont font = QApplication::font();
    font.setPointSizeF(12);
    return font;
}
} // namespace

NotifyOverlayController::NotifyOverlayController(QObject *parent) : QObject(parent)
{
    m_dismissTimer = new QTimer(this);
    m_dismissTimer->setSingleShot(true);
    connect(m_dismissTimer, &QTimer::timeout, this, &NotifyOverlayController::dismiss);
}

NotifyOverlayController::~NotifyOverlayController()
{
    delete m_window;
}

NotifyOverlayController &NotifyOverlayController::shared()
{
    static auto *controller = new NotifyOverlayController(QCoreApplication::instance());
    return *controller;
}

void NotifyOverlayController::present(const QString &title, const QString &body, double autoDismissAfterSeconds)
{
    m_dismissTimer->stop();
    m_model.title = title;
    m_model.body = body;
    presentWindow();
    if (autoDismissAfterSeconds > 0) {
        // Capped so that an absurd delay cannot overflow the timer.
        const double ms = std::min(autoDismissAfterSeconds * 1000.0, double(std::numeric_limits<int>::max()));
        m_dismissTimer->start(int(ms));
    }
    Q_EMIT modelChanged();
}

void NotifyOverlayController::ensureWindow()
{
    if (m_window)
        return;
    m_window = OverlayPanelFactory::makePanel(QSize(width, minHeight), OverlayPanelFactory::Level::statusBar, true, false);
    m_window->installEventFilter(this);
    auto *card = new QWidget(m_window);
    card->setObjectName(QStringLiteral("notifyCard"));
    card->setStyleSheet(QStringLiteral("#notifyCard { background: palette(window); border: 1px solid rgba(0,0,0,20); border-radius: 12px; }"));
    auto *outer = new QVBoxLayout(m_window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(spacing);
    m_title = new QLabel(card);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(titleFont());
    m_body = new QLabel(card);
    m_body->setTextFormat(Qt::PlainText);
    m_body->setFont(bodyFont());
    m_body->setWordWrap(true);
    m_body->setForegroundRole(QPalette::PlaceholderText);
    m_body->setMaximumHeight(bodyMaxLines * QFontMetrics(bodyFont()).lineSpacing());
    layout->addWidget(m_title);
    layout->addWidget(m_body, 1, Qt::AlignTop);
    for (QWidget *child : {static_cast<QWidget *>(card), static_cast<QWidget *>(m_title), static_cast<QWidget *>(m_body)})
        child->installEventFilter(this);
}

int NotifyOverlayController::measuredHeight() const
{
    const int textWidth = width - 2 * padding;
    const QFontMetrics titleMetrics(titleFont());
    const QFontMetrics bodyMetrics(bodyFont());
    const int titleHeight = m_model.title.isEmpty() ? 0 : titleMetrics.lineSpacing();
    int bodyHeight = 0;
    if (!m_model.body.isEmpty()) {
        const QRect bounds = bodyMetrics.boundingRect(QRect(0, 0, textWidth, 1 << 20), Qt::TextWordWrap, m_model.body);
        bodyHeight = std::min(bounds.height(), bodyMaxLines * bodyMetrics.lineSpacing());
    }
    const int h = titleHeight + spacing + bodyHeight + 2 * padding;
    return std::clamp(h, minHeight, maxHeight);
}

QRect NotifyOverlayController::targetFrame() const
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    const QRect visible = screen->availableGeometry();
    const int h = measuredHeight();
    return QRect(visible.right() + 1 - width - edgeMargin, visible.top() + edgeMargin, width, h);
}

void NotifyOverlayController::presentWindow()
{
    ensureWindow();
    // One line for the title, at most four for the body; the card's height follows the text.
    m_title->setText(QFontMetrics(titleFont()).elidedText(m_model.title, Qt::ElideRight, width - 2 * padding));
    m_body->setText(m_model.body);
    const QRect target = targetFrame();
    const bool wasVisible = m_model.isVisible;
    m_model.isVisible = true;
    if (target.isNull())
        return;
    if (wasVisible) {
        OverlayPanelFactory::animateFrame(m_window, target, 120);
        m_window->show();
        m_window->raise();
    } else {
        OverlayPanelFactory::animatePresent(m_window, target.translated(0, 6), target, 180);
    }
}

void NotifyOverlayController::dismiss()
{
    m_dismissTimer->stop();
    if (!m_window)
        return;
    QPointer<NotifyOverlayController> self(this);
    OverlayPanelFactory::animateDismissAndHide(m_window, 8, 6, 160, [self] {
        if (!self)
            return;
        self->m_model.isVisible = false;
        Q_EMIT self->modelChanged();
    });
}

bool NotifyOverlayController::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease && m_window && m_model.isVisible) {
        dismiss();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vantrel
