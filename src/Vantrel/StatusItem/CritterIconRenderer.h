#pragma once
// Draws the status-item critter into a 36 x 36 pixel image (18 x 18 points at two pixels a
// point) with hard pixel edges; only the badge is smooth.
//
// The geometry is worked out in points with the origin at the bottom-left corner and y
// growing upwards; it is converted to the image's top-left pixel grid in one place when
// drawn. Tray icons are not tinted by Linux desktops, so every shape is drawn in the one
// foreground colour the caller passes (from the palette); holes are transparent.

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>

#include <optional>

namespace vantrel {

class CritterIconRenderer
{
public:
    struct Badge
    {
        enum class Prominence { primary, secondary, overridden };
        QString symbolName;
        Prominence prominence = Prominence::primary;

        bool operator==(const Badge &) const = default;
        static double strength(Prominence prominence);
    };

    // Snapped geometry in points, bottom-left origin; rectangles are (x, y, width, height).
    struct Geometry
    {
        QRectF body;
        double bodyCornerRadius = 0;
        double centerX = 0;
        double antennaBaseY = 0;
        double antennaTopY = 0;
        double antennaKnobRadius = 0;
        double antennaWidth = 0;
        QPointF leftEye;
        QPointF rightEye;
        double eyeRadius = 0;
        QRectF mouth;
        double mouthCornerRadius = 0;
        QRectF leftEar;
        QRectF rightEar;
        double earCornerRadius = 0;
    };

    // The canvas of a bitmap: drawing size and the point-to-pixel snapping steps.
    struct Canvas
    {
        double w = 18;
        double h = 18;
        double stepX = 0.5;
        double stepY = 0.5;
        double snapX(double v) const;
        double snapY(double v) const;
        static Canvas forPixels(int pixelsWide, int pixelsHigh);
    };

    static constexpr int pixelSize = 36;

    // Awake look. blink 0 open .. 1 closed; earWiggle in points; earScale stretches the ears.
    static QImage makeIcon(
        double blink, double earWiggle, double earScale, const std::optional<Badge> &badge, const QColor &foreground);
    static QImage makeRestingIcon(const QColor &foreground);
    static QImage makeSleepingIcon(const QColor &foreground);

    static Geometry geometry(const Canvas &canvas, double earWiggle, double earScale);
    // The rectangles a look fills and clears, in points (exposed for tests).
    static QRectF antennaStalk(const Canvas &canvas, const Geometry &g);
    static QRectF antennaKnob(const Canvas &canvas, const Geometry &g);
    static QRectF eyeHole(const Canvas &canvas, const Geometry &g, QPointF eye, double blink);
    static QRectF sleepingLid(const Canvas &canvas, const Geometry &g, QPointF eye);
    static double sleepingLidRadius(const Canvas &canvas, const Geometry &g);
    static QRectF badgeRect(const Canvas &canvas, const Badge &badge);
    static double badgeFillAlpha(const Badge &badge);
    static double badgeStrokeAlpha(const Badge &badge);
    static double badgeLineWidth(const Canvas &canvas);
    static double badgeGlyphPointSize(const Canvas &canvas, const Badge &badge);

    // The one conversion from bottom-left points to top-left pixels of a bitmap.
    static QRectF toPixels(const QRectF &points, int pixelsWide, int pixelsHigh, const Canvas &canvas);
};

} // namespace vantrel
