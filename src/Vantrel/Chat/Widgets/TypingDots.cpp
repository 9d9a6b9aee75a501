#include "Vantrel/Chat/Widgets/TypingDots.h"

#include "Vantrel/Chat/ChatTheme.h"
#include "Vantrel/Support/Widgets/ShownToUser.h"

#include <QPainter>

#include <algorithm>

namespace vantrel {

TypingDots::TypingDots(bool holdStill, QWidget *parent, ReduceMotionSetting *desktop)
    : TypingDots(Highlight::lift, QColor(Qt::white), 400, holdStill, parent, desktop)
{
}

TypingDots::TypingDots(
    Highlight highlight, const QColor &color, int stepMs, bool holdStill, QWidget *parent, ReduceMotionSetting *desktop)
    : QWidget(parent)
    , m_highlight(highlight)
    , m_color(color)
    , m_holdStill(holdStill)
    , m_desktop(desktop ? desktop : &ReduceMotionSetting::shared())
{
    setFixedSize(sizeHint());
    setFocusPolicy(Qt::NoFocus);
    m_timer.setInterval(stepMs);
    connect(&m_timer, &QTimer::timeout, this, &TypingDots::tick);
    connect(m_desktop, &ReduceMotionSetting::changed, this, &TypingDots::syncMotion);
    m_easeMs = std::min(300, stepMs * 3 / 4);
    m_easeTimer.setInterval(easeFrameMs);
    m_easeTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_easeTimer, &QTimer::timeout, this, &TypingDots::easeFrame);
    m_steady.start();
}

QSize TypingDots::sizeHint() const
{
    // Three 7-point dots 5 apart; room above for the lift, or around for a grown dot.
    if (m_highlight == Highlight::grow)
        return { 1 + 3 * 7 + 2 * 5 + 1, 1 + 7 + 1 };
    return { 3 * 7 + 2 * 5, 7 + 6 };
}

bool TypingDots::reducesMotion() const
{
    return m_holdStill || (m_desktop && m_desktop->reduceMotion());
}

void TypingDots::syncMotion()
{
    if (reducesMotion()) {
        m_timer.stop();
        m_easeTimer.stop();
        m_progress = 1.0;
    } else if (ShownToUser::isShown(this) && !m_timer.isActive()) {
        m_timer.start();
    }
    update();
}

void TypingDots::tick()
{
    m_previousDot = m_activeDot;
    m_activeDot = (m_activeDot + 1) % 3;
    if (m_highlight == Highlight::grow) {
        m_progress = 0.0;
        m_easeStart = m_nowMs ? m_nowMs() : m_steady.elapsed();
        if (!reducesMotion() && ShownToUser::isShown(this))
            m_easeTimer.start();
    }
    updateChangedDots();
    Q_EMIT activeDotChanged(m_activeDot);
}

void TypingDots::easeFrame()
{
    const qint64 now = m_nowMs ? m_nowMs() : m_steady.elapsed();
    const qreal t = m_easeMs > 0 ? std::clamp(qreal(now - m_easeStart) / m_easeMs, 0.0, 1.0) : 1.0;
    m_progress = m_easing.valueForProgress(t);
    if (t >= 1.0)
        m_easeTimer.stop();
    updateChangedDots();
}

QRect TypingDots::dotBox(int index) const
{
    if (m_highlight == Highlight::lift)
        return QRect(index * 12 - 1, 0, 9, 7 + 6 + 1) & rect();
    const qreal r = 3.5 * 1.2;
    const QPointF centre(1 + 3.5 + index * 12, height() / 2.0);
    return QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r).toAlignedRect().adjusted(-1, -1, 1, 1) & rect();
}

TypingDots::DrawnDot TypingDots::drawnDot(int index) const
{
    if (m_highlight == Highlight::lift)
        return { QRectF(index * 12, 3 - dotLift(index), 7, 7), ChatTheme::white(1, dotOpacity(index)) };
    const QPointF centre(1 + 3.5 + index * 12, height() / 2.0);
    const qreal radius = 3.5 * dotScale(index);
    QColor color = m_color;
    color.setAlphaF(float(dotOpacity(index)));
    return { QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), color };
}

void TypingDots::updateChangedDots()
{
    QRegion changed;
    for (int i = 0; i < 3; ++i) {
        if (m_painted[i] != drawnDot(i))
            changed += dotBox(i);
    }
    if (!changed.isEmpty())
        update(changed);
}

void TypingDots::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_activeDot = 0;
    m_previousDot = 0;
    m_progress = 1.0;
    if (!reducesMotion())
        m_timer.start();
}

void TypingDots::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_timer.stop();
    m_easeTimer.stop();
}

qreal TypingDots::eased(int index, qreal highlighted, qreal rest) const
{
    const auto target = [&](int dot) { return index == dot ? highlighted : rest; };
    return target(m_previousDot) + (target(m_activeDot) - target(m_previousDot)) * m_progress;
}

qreal TypingDots::dotScale(int index) const
{
    if (m_highlight == Highlight::lift || reducesMotion())
        return 1.0;
    return eased(index, 1.2, 0.7);
}

qreal TypingDots::dotOpacity(int index) const
{
    if (reducesMotion())
        return 0.5;
    if (m_highlight == Highlight::lift)
        return index == m_activeDot ? 0.9 : 0.3;
    return eased(index, 1.0, 0.4);
}

qreal TypingDots::dotLift(int index) const
{
    if (m_highlight != Highlight::lift || reducesMotion())
        return 0;
    return index == m_activeDot ? 3 : 0;
}

void TypingDots::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 3; ++i) {
        const DrawnDot dot = drawnDot(i);
        m_painted[i] = dot;
        painter.setBrush(dot.color);
        painter.drawEllipse(dot.box);
    }
}

} // namespace vantrel
