#pragma once
// The chat list's animated scroll to its end: a damped spring of response 0.22 s and damping
// fraction 0.85, released from the start towards the end. It is barely underdamped: it passes
// the end by under 1 % (a scroll bar stops at its end, so the list lands there) and is within
// 0.1 % of it after `durationMs`, when the curve is pinned to the end.

#include <QEasingCurve>

namespace vantrel::ChatScrollSpring {

inline constexpr double response = 0.22;
inline constexpr double dampingFraction = 0.85;
inline constexpr int durationMs = 320;

// The spring's position at `progress` (0 to 1) of `durationMs`.
qreal progress(qreal progress);
QEasingCurve curve();

} // namespace vantrel::ChatScrollSpring
