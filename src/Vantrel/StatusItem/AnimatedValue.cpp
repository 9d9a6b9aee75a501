#include "Vantrel/StatusItem/AnimatedValue.h"

#include <algorithm>
#include <cmath>

namespace vantrel {

namespace {
constexpr double kSpringSettleSeconds = 1.0;
// A spring whose swing has fallen under this share of its start distance is at rest: the
// largest swing (4.5 degrees, half a point) then has about a fifth of a pixel of the tray
// icon left to travel, not worth more frames (each one wakes the process and the X server).
constexpr double kSpringRestShare = 0.1;

double progress(const AnimationCurve &curve, double t)
{
    if (curve.durationSeconds <= 0)
        return 1;
    const double x = std::clamp(t / curve.durationSeconds, 0.0, 1.0);
    if (curve.kind == AnimationCurve::Kind::easeOut)
        return 1 - (1 - x) * (1 - x);
    return x < 0.5 ? 2 * x * x : 1 - std::pow(-2 * x + 2, 2) / 2;
}

// Displacement left of a damped spring released at rest, as a share of the start distance.
double springRemainder(const AnimationCurve &c, double t)
{
    const double m = std::max(c.mass, 1e-6);
    const double w0 = std::sqrt(std::max(c.stiffness, 0.0) / m);
    const double zeta = c.damping / (2 * std::sqrt(std::max(c.stiffness * m, 1e-9)));
    if (zeta < 1) {
        const double wd = w0 * std::sqrt(1 - zeta * zeta);
        return std::exp(-zeta * w0 * t) * (std::cos(wd * t) + zeta * w0 / wd * std::sin(wd * t));
    }
    return std::exp(-w0 * t) * (1 + w0 * t);
}

// When the spring's swing stays under the rest share, at most kSpringSettleSeconds.
double springSettleSeconds(const AnimationCurve &c)
{
    const double m = std::max(c.mass, 1e-6);
    const double w0 = std::sqrt(std::max(c.stiffness, 0.0) / m);
    const double zeta = c.damping / (2 * std::sqrt(std::max(c.stiffness * m, 1e-9)));
    if (w0 <= 0 || zeta <= 0)
        return kSpringSettleSeconds;
    if (zeta < 1) {
        // The swing's envelope: e^(-zeta w0 t) times the amplitude of cos + (zeta w0 / wd) sin.
        const double decay = zeta * w0;
        const double wd = w0 * std::sqrt(1 - zeta * zeta);
        const double amplitude = std::sqrt(1 + (decay / wd) * (decay / wd));
        return std::min(kSpringSettleSeconds, std::log(amplitude / kSpringRestShare) / decay);
    }
    // Without overshoot the remainder only shrinks: step to where it is small enough.
    for (double t = 0; t < kSpringSettleSeconds; t += 0.005) {
        if (springRemainder(c, t) <= kSpringRestShare)
            return t;
    }
    return kSpringSettleSeconds;
}
} // namespace

double AnimatedValue::value(qint64 nowMs) const
{
    const double t = std::max<qint64>(0, nowMs - m_start) / 1000.0;
    switch (m_curve.kind) {
    case AnimationCurve::Kind::immediate:
        return m_to;
    case AnimationCurve::Kind::easeInOut:
    case AnimationCurve::Kind::easeOut:
        return m_from + (m_to - m_from) * progress(m_curve, t);
    case AnimationCurve::Kind::spring:
        if (t >= m_settleSeconds)
            return m_to;
        return m_to + (m_from - m_to) * springRemainder(m_curve, t);
    }
    return m_to;
}

bool AnimatedValue::isSettled(qint64 nowMs) const
{
    const double t = std::max<qint64>(0, nowMs - m_start) / 1000.0;
    switch (m_curve.kind) {
    case AnimationCurve::Kind::immediate:
        return true;
    case AnimationCurve::Kind::spring:
        return t >= m_settleSeconds;
    default:
        return t >= m_curve.durationSeconds;
    }
}

void AnimatedValue::animate(double target, qint64 nowMs, const AnimationCurve &curve)
{
    m_from = value(nowMs);
    m_to = target;
    m_start = nowMs;
    m_curve = curve;
    m_settleSeconds = curve.kind == AnimationCurve::Kind::spring ? springSettleSeconds(curve) : curve.durationSeconds;
}

void AnimatedValue::jump(double target)
{
    m_from = m_to = target;
    m_curve = AnimationCurve::immediate();
}

} // namespace vantrel
