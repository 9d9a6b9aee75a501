#include "GradientDotsBackground.h"

#include "Vantrel/MainWindow/VantrelTheme.h"
#include "Vantrel/Support/ColorAlpha.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace vantrel {

namespace {

struct GlowSpec
{
    double red, green, blue, alpha, offset, amplitude, sizeFactor;
};

constexpr GlowSpec glowSpecs[] = {
    { 0.24, 0.51, 0.96, 1.0, 0.0, 0.35, 0.7 },
    { 0.55, 0.36, 0.96, 1.0, 0.25, 0.3, 0.6 },
    { 0.14, 0.73, 0.86, 1.0, 0.5, 0.32, 0.65 },
    { 0.24, 0.51, 0.96, 0.7, 0.75, 0.28, 0.5 },
    { 0.42, 0.31, 0.9, 1.0, 0.6, 0.22, 0.45 },
};

constexpr double pi = 3.141592653589793;
constexpr double rowFactor = 1.732;
constexpr double glowLayerOpacity = 0.8;

QColor rotatedHue(const QColor &colour, double degrees)
{
    if (degrees == 0)
        return colour;
    float h = 0, s = 0, l = 0, a = 0;
    colour.getHslF(&h, &s, &l, &a);
    if (h < 0)
        return colour;
    const double turned = std::fmod(double(h) + degrees / 360.0, 1.0);
    return QColor::fromHslF(float(turned < 0 ? turned + 1 : turned), s, l, a);
}

QGradientStops glowStops(const QColor &colour)
{
    return { { 0.0, withAlphaScaled(colour, 0.5) }, { 1.0 / 3, withAlphaScaled(colour, 0.2) },
        { 2.0 / 3, withAlphaScaled(colour, 0.05) }, { 1.0, withAlphaScaled(colour, 0.0) } };
}

QGradientStops fadeStops()
{
    return { { 0.0, withAlphaScaled(VantrelTheme::bgPrimary(), 0.0) },
        { 0.5, withAlphaScaled(VantrelTheme::bgPrimary(), 0.3) },
        { 1.0, withAlphaScaled(VantrelTheme::bgPrimary(), 0.8) } };
}

// A gradient's colour at `t`, straight alpha, between its stops.
QColor stopColour(const QGradientStops &stops, double t)
{
    if (t <= stops.first().first)
        return stops.first().second;
    for (qsizetype i = 1; i < stops.size(); ++i) {
        if (t <= stops[i].first) {
            const double span = stops[i].first - stops[i - 1].first;
            const double f = span > 0 ? (t - stops[i - 1].first) / span : 1;
            const QColor &a = stops[i - 1].second;
            const QColor &b = stops[i].second;
            return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * f),
                float(a.greenF() + (b.greenF() - a.greenF()) * f), float(a.blueF() + (b.blueF() - a.blueF()) * f),
                float(a.alphaF() + (b.alphaF() - a.alphaF()) * f));
        }
    }
    return stops.last().second;
}

void blend(double &r, double &g, double &b, const QColor &over, double opacity)
{
    const double a = over.alphaF() * opacity;
    r = r * (1 - a) + over.redF() * a;
    g = g * (1 - a) + over.greenF() * a;
    b = b * (1 - a) + over.blueF() * a;
}

} // namespace

GradientDotsBackground::GradientDotsBackground()
    : GradientDotsBackground(Parameters {})
{
}

GradientDotsBackground::GradientDotsBackground(Parameters parameters)
    : m_parameters(parameters)
{
}

QList<GradientDotsBackground::Glow> GradientDotsBackground::glows(const QSizeF &size, double time) const
{
    const double w = size.width();
    const double h = size.height();
    const double p = std::fmod(time, m_parameters.duration) / m_parameters.duration;
    QList<Glow> result;
    for (const GlowSpec &spec : glowSpecs) {
        const double a = (p + spec.offset) * 2 * pi;
        Glow glow;
        glow.centre
            = QPointF(w * 0.5 + w * std::cos(a) * spec.amplitude, h * 0.5 + h * std::sin(a * 1.3) * spec.amplitude);
        glow.diameter = w * spec.sizeFactor;
        glow.colour = QColor::fromRgbF(float(spec.red), float(spec.green), float(spec.blue), float(spec.alpha));
        result.append(glow);
    }
    return result;
}

GradientDotsBackground::Grid GradientDotsBackground::grid(const QSizeF &size) const
{
    Grid grid;
    grid.rowStep = m_parameters.spacing * rowFactor;
    grid.columns = int(size.width() / m_parameters.spacing) + 2;
    grid.rows = int(size.height() / grid.rowStep) + 2;
    return grid;
}

QPointF GradientDotsBackground::dotCentre(int row, int column) const
{
    const double offset = row % 2 == 0 ? 0 : m_parameters.spacing / 2;
    return { offset + m_parameters.spacing * column, m_parameters.spacing * rowFactor * row };
}

double GradientDotsBackground::hueRotation(double seconds) const
{
    return std::fmod(seconds, m_parameters.colorCycleDuration) / m_parameters.colorCycleDuration * 360.0;
}

QColor GradientDotsBackground::colourAt(const QSizeF &size, double time, double hueDegrees, const QPointF &point) const
{
    const QColor surface = VantrelTheme::bgPrimary();
    double r = surface.redF(), g = surface.greenF(), b = surface.blueF();
    for (const Glow &glow : glows(size, time)) {
        const double radius = glow.diameter / 2;
        const double distance = std::hypot(point.x() - glow.centre.x(), point.y() - glow.centre.y());
        if (radius <= 0 || distance >= radius)
            continue;
        blend(r, g, b, stopColour(glowStops(rotatedHue(glow.colour, hueDegrees)), distance / radius), glowLayerOpacity);
    }
    const double h = size.height();
    if (point.y() < h * 0.15)
        blend(r, g, b, stopColour(fadeStops(), 1 - point.y() / (h * 0.15)), 1);
    else if (point.y() > h * 0.85)
        blend(r, g, b, stopColour(fadeStops(), (point.y() - h * 0.85) / (h * 0.15)), 1);
    return QColor::fromRgbF(float(r), float(g), float(b));
}

const QPainterPath &GradientDotsBackground::dotsPath(const QSizeF &size)
{
    if (size == m_pathSize)
        return m_dots;
    m_pathSize = size;
    m_dots = QPainterPath();
    const Grid g = grid(size);
    const double d = m_parameters.dotSize;
    for (int row = 0; row < g.rows; ++row) {
        for (int column = 0; column < g.columns; ++column) {
            const QPointF centre = dotCentre(row, column);
            m_dots.addEllipse(QRectF(centre.x() - d / 2, centre.y() - d / 2, d, d));
        }
    }
    return m_dots;
}

void GradientDotsBackground::paint(QPainter &painter, const QSizeF &size, double time, double hueDegrees)
{
    prepare(size, time, hueDegrees);
    paintPrepared(painter);
}

void GradientDotsBackground::prepare(const QSizeF &size, double time, double hueDegrees)
{
    const double w = size.width();
    const double h = size.height();
    m_preparedSize = size;
    m_dotColours.clear();
    if (w <= 0 || h <= 0)
        return;
    // What shows through each dot: the surface, the glows (each as its own layer at 0.8) and the
    // edge fades; everywhere else the surface covers it, as the odd-even mask of rectangle and
    // dots would. Worked out per dot rather than rasterised, so a frame costs a few thousand
    // distance tests.
    struct Rgba
    {
        double r, g, b, a;
    };
    const auto rgba = [](const QColor &c) { return Rgba { c.redF(), c.greenF(), c.blueF(), c.alphaF() }; };
    // A glow's four evenly spaced stops, straight alpha.
    struct GlowTerm
    {
        double x, y, radius2, radius;
        Rgba stops[4];
    };
    QList<GlowTerm> terms;
    for (const Glow &glow : glows(size, time)) {
        const double radius = glow.diameter / 2;
        if (radius <= 0)
            continue;
        const QGradientStops stops = glowStops(rotatedHue(glow.colour, hueDegrees));
        terms.append({ glow.centre.x(), glow.centre.y(), radius * radius, radius,
            { rgba(stops[0].second), rgba(stops[1].second), rgba(stops[2].second), rgba(stops[3].second) } });
    }
    const auto over = [](double &r, double &g, double &b, const Rgba &c, double opacity) {
        const double a = c.a * opacity;
        r = r * (1 - a) + c.r * a;
        g = g * (1 - a) + c.g * a;
        b = b * (1 - a) + c.b * a;
    };
    const QGradientStops fades = fadeStops();
    const QColor surface = VantrelTheme::bgPrimary();
    const Grid g = grid(size);
    m_dotColours.reserve(qsizetype(g.rows) * g.columns);
    for (int row = 0; row < g.rows; ++row) {
        const double y = dotCentre(row, 0).y();
        std::optional<Rgba> fade;
        if (y < h * 0.15)
            fade = rgba(stopColour(fades, 1 - y / (h * 0.15)));
        else if (y > h * 0.85)
            fade = rgba(stopColour(fades, std::min(1.0, (y - h * 0.85) / (h * 0.15))));
        for (int column = 0; column < g.columns; ++column) {
            const double x = dotCentre(row, column).x();
            double r = surface.redF(), gr = surface.greenF(), b = surface.blueF();
            for (const GlowTerm &term : std::as_const(terms)) {
                const double dx = x - term.x;
                const double dy = y - term.y;
                const double distance2 = dx * dx + dy * dy;
                if (distance2 >= term.radius2)
                    continue;
                // Between the two stops around t, in thirds.
                const double t = std::sqrt(distance2) / term.radius * 3;
                const int i = std::min(int(t), 2);
                const double f = t - i;
                const Rgba &a = term.stops[i];
                const Rgba &c = term.stops[i + 1];
                over(r, gr, b,
                    { a.r + (c.r - a.r) * f, a.g + (c.g - a.g) * f, a.b + (c.b - a.b) * f, a.a + (c.a - a.a) * f },
                    glowLayerOpacity);
            }
            if (fade)
                over(r, gr, b, *fade, 1);
            m_dotColours.append(qRgb(qRound(r * 255), qRound(gr * 255), qRound(b * 255)));
        }
    }
}

void GradientDotsBackground::paintPrepared(QPainter &painter, const QRegion *region) const
{
    const double w = m_preparedSize.width();
    const double h = m_preparedSize.height();
    if (w <= 0 || h <= 0)
        return;
    // The surface, then each dot in the colour seen through it: one small solid fill per dot,
    // which is what the odd-even mask leaves visible (the mask itself would make the painter
    // rasterise every dot's outline against the whole surface each frame).
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    const Grid g = grid(m_preparedSize);
    const double d = m_parameters.dotSize;
    const double spacing = m_parameters.spacing;
    const auto paintDots = [&](int firstRow, int lastRow, double left, double right) {
        for (int row = std::max(firstRow, 0); row <= std::min(lastRow, g.rows - 1); ++row) {
            const double offset = row % 2 == 0 ? 0 : spacing / 2;
            const int firstColumn = std::max(0, int(std::floor((left - d - offset) / spacing)));
            const int lastColumn = std::min(g.columns - 1, int(std::ceil((right + d - offset) / spacing)));
            for (int column = firstColumn; column <= lastColumn; ++column) {
                const QPointF centre = dotCentre(row, column);
                painter.fillRect(QRectF(centre.x() - d / 2, centre.y() - d / 2, d, d),
                    QColor::fromRgb(m_dotColours.at(qsizetype(row) * g.columns + column)));
            }
        }
    };
    if (!region) {
        painter.fillRect(QRectF(0, 0, w, h), VantrelTheme::bgPrimary());
        paintDots(0, g.rows - 1, -d, w + d);
    } else {
        // Only the dots in the region's rectangles (a frame's region is mostly single dots).
        for (const QRect &rect : *region) {
            painter.fillRect(rect, VantrelTheme::bgPrimary());
            paintDots(int(std::floor((rect.top() - d) / g.rowStep)),
                int(std::ceil((rect.bottom() + 1 + d) / g.rowStep)), rect.left(), rect.right() + 1);
        }
    }
    painter.restore();
}

int GradientDotsBackground::channelChange(QRgb from, QRgb to)
{
    return std::max(
        { std::abs(qRed(from) - qRed(to)), std::abs(qGreen(from) - qGreen(to)), std::abs(qBlue(from) - qBlue(to)) });
}

int GradientDotsBackground::largestChange(const QList<QRgb> &from, const QList<QRgb> &to)
{
    if (from.size() != to.size())
        return 255;
    int largest = 0;
    for (qsizetype i = 0; i < from.size(); ++i)
        largest = std::max(largest, channelChange(from.at(i), to.at(i)));
    return largest;
}

QRect GradientDotsBackground::dotBounds(qsizetype index) const
{
    const Grid g = grid(m_preparedSize);
    if (g.columns <= 0)
        return {};
    const QPointF centre = dotCentre(int(index / g.columns), int(index % g.columns));
    const double d = m_parameters.dotSize;
    return QRectF(centre.x() - d / 2, centre.y() - d / 2, d, d).toAlignedRect();
}

} // namespace vantrel
