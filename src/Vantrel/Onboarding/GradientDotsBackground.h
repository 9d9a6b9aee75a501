#pragma once
// The onboarding window's backdrop, as geometry and a painter: a near-black surface perforated
// by a staggered grid of tiny dots through which five soft glows drift, with the top and bottom
// edges fading into the surface and the glows' hue turning slowly. A frame is a pure function
// of the size and the time (and the hue angle); only the dot grid's outline is kept between
// frames, for the one size it was made for.

#include <QColor>
#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRegion>
#include <QSizeF>

class QPainter;

namespace vantrel {

class GradientDotsBackground
{
public:
    struct Parameters
    {
        double dotSize = 1.4;
        double spacing = 14;
        double duration = 30; // seconds per round of the glows
        double colorCycleDuration = 10; // seconds per hue turn
    };

    struct Glow
    {
        QPointF centre;
        double diameter = 0;
        QColor colour; // the glow's colour at its own opacity
    };

    struct Grid
    {
        int columns = 0;
        int rows = 0;
        double rowStep = 0;
    };

    GradientDotsBackground();
    explicit GradientDotsBackground(Parameters parameters);

    const Parameters &parameters() const { return m_parameters; }

    // The five glows of a frame, later ones over earlier ones.
    QList<Glow> glows(const QSizeF &size, double time) const;
    // One spare column and row beyond the canvas; rows `spacing` × 1.732 apart.
    Grid grid(const QSizeF &size) const;
    // Centre of a dot; odd rows are shifted right by half a spacing.
    QPointF dotCentre(int row, int column) const;
    // The hue angle, in degrees, `seconds` after the backdrop appeared.
    double hueRotation(double seconds) const;
    // The glow colour seen through a dot at `point`: surface, glows and edge fades.
    QColor colourAt(const QSizeF &size, double time, double hueDegrees, const QPointF &point) const;

    // Paints a frame into (0, 0, size).
    void paint(QPainter &painter, const QSizeF &size, double time, double hueDegrees);

    // A frame in two steps, so a view can tell whether it changed before painting it: the colour
    // seen through each dot of the frame (row by row), then the surface and the dots in those
    // colours, only within `region` when one is given.
    void prepare(const QSizeF &size, double time, double hueDegrees);
    const QList<QRgb> &dotColours() const { return m_dotColours; }
    QSizeF preparedSize() const { return m_preparedSize; }
    void paintPrepared(QPainter &painter, const QRegion *region = nullptr) const;
    // The largest difference of one colour channel between two frames' dots (255 when the
    // frames have different grids), and between two colours.
    static int largestChange(const QList<QRgb> &from, const QList<QRgb> &to);
    static int channelChange(QRgb from, QRgb to);
    // The pixels a dot of the prepared frame touches (index as in dotColours()).
    QRect dotBounds(qsizetype index) const;

private:
    const QPainterPath &dotsPath(const QSizeF &size);

    Parameters m_parameters;
    QSizeF m_pathSize;
    QPainterPath m_dots;
    QSizeF m_preparedSize;
    QList<QRgb> m_dotColours;
};

} // namespace vantrel
