#pragma once
// The orb's animation as pure functions of the time, the phase and the level (nothing is kept
// between frames), its accent colour, and the click rules of the orb's pointer handling.

#include "TalkModeTypes.h"

#include <QColor>
#include <QPointF>
#include <QRect>
#include <QString>

#include <array>
#include <optional>

namespace vantrel::TalkOrbGeometry {

inline constexpr int orbSize = 96;
inline constexpr int orbInset = 12; // from the panel's top and right edges
inline constexpr double pausedOpacity = 0.55;
// The widest ring (listening at full level) as a multiple of the orb's size.
inline constexpr double widestRingScale = 2.1;
// How far from the orb's centre anything is drawn while a compositor blends the panel: the widest
// ring and its stroke.
inline constexpr int drawnReach = int(orbSize / 2 * widestRingScale) + 3;
// Without a compositor the orb sits on an opaque disc this wide (centred on the orb, touching the
// panel's top and right edges): the rings show inside it.
inline constexpr int opaqueDiscRadius = orbSize / 2 + orbInset;

// Where the overlay panel (`side` square) goes on a screen whose available area (the panels'
// struts already taken off) is `available`: its top-right corner at the area's, unless the part
// of it that shows (`shown`, in the panel's coordinates; the rest lets clicks through) would lie
// within `clearance` of `avoid` (the tray icon). Then it moves down below that, or, where there
// is no room below, left of it; it never leaves the available area.
inline constexpr int trayClearance = 8;
QRect panelFrame(const QRect &available, int side, const QRect &shown, const std::optional<QRect> &avoid);

// 4F7A9A, unless the seam colour is six hex digits (with an optional "#", blanks trimmed).
QColor accent(const std::optional<QString> &seamColorHex);
QColor defaultSeamColor();

// The ball's scale: pulse while speaking times the listening swell.
double ballScale(TalkModePhase phase, double level, double time);

struct Ring
{
    double scale = 1; // about the orb's centre, of the orb's size
    double strokeOpacity = 0; // of the accent colour
    double opacity = 0; // of the whole ring
};
std::array<Ring, 3> rings(TalkModePhase phase, double level, double time);

struct Arc
{
    double startFraction = 0; // of the circle outline
    double endFraction = 0;
    double rotationDegrees = 0;
    double whiteOpacity = 0;
    double lineWidth = 0;
};
// Drawn only while thinking, scaled 1.08 about the centre.
std::array<Arc, 2> orbitArcs(double time);
inline constexpr double arcsScale = 1.08;

// A press, drag and release on the orb, as clicks.
class ClickTracker
{
public:
    enum class Action { none, singleClick, doubleClick, dragStart };
    Action press(QPointF position, int clickCount);
    Action move(QPointF position);
    Action release();
    bool isDragging() const { return m_didDrag; }

private:
    std::optional<QPointF> m_downAt;
    bool m_didDrag = false;
    bool m_suppressSingleClick = false;
};

} // namespace vantrel::TalkOrbGeometry
