#include "TalkOrbGeometry.h"

#include "Vantrel/Support/ColorHexSupport.h"

#include <algorithm>
#include <cmath>

namespace vantrel::TalkOrbGeometry {

QColor defaultSeamColor()
{
    return QColor(79, 122, 154);
}

QColor accent(const std::optional<QString> &seamColorHex)
{
    std::optional<QString> trimmed;
    if (seamColorHex)
        trimmed = seamColorHex->trimmed();
    if (const auto color = ColorHexSupport::color(trimmed))
        return *color;
    return defaultSeamColor();
}

double ballScale(TalkModePhase phase, double level, double time)
{
    const double pulse = phase == TalkModePhase::speaking ? 1 + 0.06 * std::sin(time * 6) : 1;
    const double listen = phase == TalkModePhase::listening ? 1 + 0.12 * level : 1;
    return pulse * listen;
}

std::array<Ring, 3> rings(TalkModePhase phase, double level, double time)
{
    double speed = 0.6, amplitude = 0.35, baseOpacity = 0.4, extraScale = 0;
    switch (phase) {
    case TalkModePhase::listening:
        speed = 0.9;
        amplitude = 0.5 + 0.7 * level;
        baseOpacity = 0.58 + 0.28 * level;
        extraScale = 0.15 * level;
        break;
    case TalkModePhase::speaking:
        speed = 1.4;
        amplitude = 0.95;
        baseOpacity = 0.72;
        break;
    case TalkModePhase::idle:
    case TalkModePhase::thinking:
        break;
    }
    std::array<Ring, 3> result;
    for (int i = 0; i < 3; ++i) {
        const double progress = std::fmod(time * speed + 0.28 * i, 1.0);
        result[i].scale = extraScale + 0.75 + amplitude * progress;
        result[i].strokeOpacity = baseOpacity - 0.3 * progress;
        result[i].opacity = baseOpacity - 0.6 * progress;
    }
    return result;
}

std::array<Arc, 2> orbitArcs(double time)
{
    return { Arc { 0.08, 0.26, 42 * time, 0.88, 1.6 }, Arc { 0.62, 0.86, -35 * time, 0.70, 1.4 } };
}

ClickTracker::Action ClickTracker::press(QPointF position, int clickCount)
{
    m_downAt = position;
    m_didDrag = false;
    m_suppressSingleClick = clickCount > 1;
    return clickCount == 2 ? Action::doubleClick : Action::none;
}

ClickTracker::Action ClickTracker::move(QPointF position)
{
    if (!m_downAt || m_didDrag)
        return Action::none;
    const QPointF delta = position - *m_downAt;
    if (std::abs(delta.x()) + std::abs(delta.y()) < 2)
        return Action::none;
    m_didDrag = true;
    return Action::dragStart;
}

ClickTracker::Action ClickTracker::release()
{
    const bool click = m_downAt && !m_didDrag && !m_suppressSingleClick;
    m_downAt.reset();
    m_didDrag = false;
    m_suppressSingleClick = false;
    return click ? Action::singleClick : Action::none;
}

QRect panelFrame(const QRect &available, int side, const QRect &shown, const std::optional<QRect> &avoid)
{
    QRect frame(available.x() + available.width() - side, available.y(), side, side);
    if (!avoid || avoid->isEmpty() || shown.isEmpty())
        return frame;
    const QRect keepOff = avoid->adjusted(-trayClearance, -trayClearance, trayClearance, trayClearance);
    const QRect visible = shown.translated(frame.topLeft());
    if (!visible.intersects(keepOff))
        return frame;
    // Below the icon, where the shown part still fits above the area's bottom.
    const int down = keepOff.bottom() + 1 - visible.top();
    if (visible.bottom() + down <= available.bottom())
        return frame.translated(0, down);
    // Else left of it, never past the area's left edge.
    const int left = std::min(visible.right() - (keepOff.left() - 1), visible.left() - available.left());
    return frame.translated(-std::max(0, left), 0);
}

} // namespace vantrel::TalkOrbGeometry
