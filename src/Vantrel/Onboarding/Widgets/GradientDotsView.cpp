#include "Vantrel/Onboarding/Widgets/GradientDotsView.h"

#include <QDateTime>
#include <QEvent>
#include <QPaintEvent>
#include <QPainter>

namespace vantrel {

namespace {

double secondsSince2001()
{
    static const qint64 reference = QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    return double(QDateTime::currentMSecsSinceEpoch() - reference) / 1000.0;
}

} // namespace

GradientDotsView::GradientDotsView(QWidget *parent, std::function<double()> clock, std::function<double()> hueClock)
    : QWidget(parent)
    , m_clock(clock ? std::move(clock) : std::function<double()>(secondsSince2001))
    , m_hueClock(std::move(hueClock))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer.setInterval(tickIntervalMs);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &GradientDotsView::tick);
}

void GradientDotsView::setClocks(std::function<double()> clock, std::function<double()> hueClock)
{
    if (clock)
        m_clock = std::move(clock);
    if (hueClock)
        m_hueClock = std::move(hueClock);
}

double GradientDotsView::hueSeconds()
{
    if (m_hueClock)
        return m_hueClock();
    if (!m_sinceAppear.isValid())
        m_sinceAppear.start();
    return double(m_sinceAppear.elapsed()) / 1000.0;
}

void GradientDotsView::tick()
{
    ++m_ticks;
    m_background.prepare(QSizeF(size()), m_clock(), m_background.hueRotation(hueSeconds()));
    const QList<QRgb> &colours = m_background.dotColours();
    QRegion dirty;
    if (m_requested.size() != colours.size()) {
        m_requested = colours;
        dirty = QRegion(rect());
    } else {
        // Only the dots that moved by a visible step since they were last asked for: per row of
        // dots, one thin strip from the first such dot to the last (a few dozen rectangles to
        // paint and flush, rather than one per dot), top to bottom as a region's bands are kept.
        QList<QRect> strips;
        const QRect bounds = rect();
        for (qsizetype i = 0; i < colours.size(); ++i) {
            if (GradientDotsBackground::channelChange(m_requested.at(i), colours.at(i)) < visibleChange)
                continue;
            m_requested[i] = colours.at(i);
            const QRect dot = m_background.dotBounds(i) & bounds;
            if (dot.isEmpty())
                continue;
            if (!strips.isEmpty() && strips.last().top() == dot.top())
                strips.last() |= dot;
            else
                strips.append(dot);
        }
        if (strips.isEmpty())
            return;
        dirty.setRects(strips.constData(), int(strips.size()));
    }
    ++m_framesRequested;
    if (m_covered)
        dirty -= m_covered();
    if (!dirty.isEmpty())
        update(dirty);
}

void GradientDotsView::paintEvent(QPaintEvent *event)
{
    // A first frame, or one for a new size; otherwise the last tick's frame (a repaint for the
    // content above shows the same colours as the rest of the backdrop).
    if (m_background.preparedSize() != QSizeF(size())) {
        m_background.prepare(QSizeF(size()), m_clock(), m_background.hueRotation(hueSeconds()));
        m_requested = m_background.dotColours();
    }
    QPainter painter(this);
    m_background.paintPrepared(painter, &event->region());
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
