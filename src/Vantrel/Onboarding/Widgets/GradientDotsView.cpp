#include "Vantrel/Onboarding/Widgets/GradientDotsView.h"

#include <QDateTime>
#include <QEvent>
#include <QPainter>

namespace vantrel {

namespace {

double secondsSince2001()
{
    static const qint64 reference = QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    return double(QDateTime::currentMSecsSinceEpoch() - reference) / 1000.0;
}

} // namespace

GradientDotsView::GradientDotsView(QWidget *parent, std::function<double()> clock)
    : QWidget(parent)
    , m_clock(clock ? std::move(clock) : std::function<double()>(secondsSince2001))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer.setInterval(1000 / 60);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void GradientDotsView::paintEvent(QPaintEvent *)
{
    if (!m_sinceAppear.isValid())
        m_sinceAppear.start();
    QPainter painter(this);
    m_background.paint(
        painter, QSizeF(size()), m_clock(), m_background.hueRotation(double(m_sinceAppear.elapsed()) / 1000.0));
}

void GradientDotsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_sinceAppear.isValid())
        m_sinceAppear.start();
    if (window() != m_watchedWindow) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = window();
        m_watchedWindow->installEventFilter(this);
    }
    updateTimer();
}

void GradientDotsView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    updateTimer();
}

bool GradientDotsView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watchedWindow && event->type() == QEvent::WindowStateChange)
        updateTimer();
    return QWidget::eventFilter(watched, event);
}

void GradientDotsView::updateTimer()
{
    const bool wanted = isVisible() && !(window() && window()->isMinimized());
    if (wanted && !m_timer.isActive())
        m_timer.start();
    else if (!wanted)
        m_timer.stop();
}

} // namespace vantrel
