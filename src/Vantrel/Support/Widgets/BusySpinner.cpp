#include "Vantrel/Support/Widgets/BusySpinner.h"

#include "Vantrel/Support/Widgets/ShownToUser.h"

#include <QEvent>
#include <QPainter>
#include <QTimerEvent>

namespace vantrel {

BusySpinner::BusySpinner(int size, QWidget *parent)
    : QWidget(parent)
    , m_size(size)
{
    setFixedSize(size, size);
}

void BusySpinner::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void BusySpinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    watchAncestors();
    syncTimer();
}

void BusySpinner::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    syncTimer();
}

void BusySpinner::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    syncTimer();
}

bool BusySpinner::event(QEvent *event)
{
    if (event->type() == QEvent::ParentChange)
        watchAncestors();
    return QWidget::event(event);
}

// Whether any of it can be seen changes when an ancestor moves or resizes (a sliding row of
// pages, a scrolled area), or is shown or hidden. Ancestors it has left stay watched, which
// only costs a needless check.
bool BusySpinner::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowStateChange:
        syncTimer();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void BusySpinner::watchAncestors()
{
    // Installing a filter again only moves it to the front, so this may run more than once.
    for (QWidget *ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget())
        ancestor->installEventFilter(this);
}

void BusySpinner::syncTimer()
{
    const bool onScreen = ShownToUser::isShown(this) && !visibleRegion().isEmpty();
    if (onScreen && !m_timer) {
        m_timer = startTimer(stepMs);
    } else if (!onScreen && m_timer) {
        killTimer(m_timer);
        m_timer = 0;
    }
}

void BusySpinner::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timer)
        return QWidget::timerEvent(event);
    m_angle = (m_angle + 30) % 360;
    update();
}

void BusySpinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal w = qMax(1.5, m_size / 8.0);
    const QRectF r = QRectF(rect()).adjusted(w, w, -w, -w);
    QColor track = m_color.value_or(palette().color(QPalette::WindowText));
    QColor arc = track;
    track.setAlphaF(0.15f);
    painter.setPen(QPen(track, w));
    painter.drawEllipse(r);
    painter.setPen(QPen(arc, w, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(r, -m_angle * 16, 100 * 16);
}

} // namespace vantrel
