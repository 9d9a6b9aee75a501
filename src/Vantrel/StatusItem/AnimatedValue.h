#pragma once
// A number that moves to a target along an ease or spring curve, read at any time point.
// Times are milliseconds of the label's injected clock.

#include <QtGlobal>

namespace vantrel {

struct AnimationCurve
{
    enum class Kind { immediate, easeInOut, easeOut, spring };
    Kind kind = Kind::immediate;
    double durationSeconds = 0;
    double mass = 1;
    double stiffness = 0;
    double damping = 0;

    static AnimationCurve immediate() { return {}; }
    static AnimationCurve easeInOut(double seconds) { return { Kind::easeInOut, seconds, 1, 0, 0 }; }
    static AnimationCurve easeOut(double seconds) { return { Kind::easeOut, seconds, 1, 0, 0 }; }
    static AnimationCurve spring(double mass, double stiffness, double damping)
    {
        return { Kind::spring, 0, mass, stiffness, damping };
    }
};

class AnimatedValue
{
public:
    double value(qint64 nowMs) const;
    double target() const { return m_to; }
    // A spring is settled once its swing is a negligible share of the distance (it snaps to
    // the target then), at the latest a second after it started.
    bool isSettled(qint64 nowMs) const;
    // Starts from the value shown at nowMs.
    void animate(double target, qint64 nowMs, const AnimationCurve &curve);
    void jump(double target);

private:
    double m_from = 0;
    double m_to = 0;
    qint64 m_start = 0;
    AnimationCurve m_curve;
    double m_settleSeconds = 0;
};

} // namespace vantrel
