#include "GradientDotsBackground.h"

#include "Vantrel/MainWindow/VantrelTheme.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include <cmath>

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
// The glows are soft: the layer seen through the dots is drawn at a quarter of the size.
constexpr double layerScale = 0.25;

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

QColor withAlpha(QColor colour, double factor)
{
    colour.setAlphaF(float(colour.alphaF() * factor));
    return colour;
}

QGradientStops glowStops(const QColor &colour)
{
    return { { 0.0, withAlpha(colour, 0.5) }, { 1.0 / 3, withAlpha(colour, 0.2) }, { 2.0 / 3, withAlpha(colour, 0.05) },
        { 1.0, withAlpha(colour, 0.0) } };
}

QGradientStops fadeStops()
{
    return { { 0.0, withAlpha(VantrelTheme::bgPrimary(), 0.0) }, { 0.5, withAlpha(VantrelTheme::bgPrimary(), 0.3) },
        { 1.0, withAlpha(VantrelTheme::bgPrimary(), 0.8) } };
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
    const double w = size.width();
    const double h = size.height();
    if (w <= 0 || h <= 0)
        return;
    // What shows through the dots: the surface, the glows (each as its own layer at 0.8) and the
    // edge fades; everywhere else the surface covers it, as the odd-even mask of rectangle and
    // dots would.
    const QSize layerSize(std::max(1, int(std::ceil(w * layerScale))), std::max(1, int(std::ceil(h * layerScale))));
    if (m_layer.size() != layerSize)
        m_layer = QImage(layerSize, QImage::Format_RGB32);
    {
        QPainter layer(&m_layer);
        layer.setRenderHint(QPainter::Antialiasing);
        layer.scale(layerScale, layerScale);
        layer.fillRect(QRectF(0, 0, w, h), VantrelTheme::bgPrimary());
        layer.setPen(Qt::NoPen);
        layer.setOpacity(glowLayerOpacity);
        for (const Glow &glow : glows(size, time)) {
            QRadialGradient gradient(glow.centre, glow.diameter / 2);
            gradient.setStops(glowStops(rotatedHue(glow.colour, hueDegrees)));
            layer.setBrush(gradient);
            layer.drawEllipse(glow.centre, glow.diameter / 2, glow.diameter / 2);
        }
        layer.setOpacity(1);
        QLinearGradient top(QPointF(w * 0.5, h * 0.15), QPointF(w * 0.5, 0));
        top.setStops(fadeStops());
        layer.fillRect(QRectF(0, 0, w, h * 0.15), top);
        QLinearGradient bottom(QPointF(w * 0.5, h * 0.85), QPointF(w * 0.5, h));
        bottom.setStops(fadeStops());
        layer.fillRect(QRectF(0, h * 0.85, w, h * 0.15), bottom);
    }

    // The surface, then each dot in the colour seen through it: one small solid fill per dot,
    // which is what the odd-even mask leaves visible (the mask itself would make the painter
    // rasterise every dot's outline against the whole surface each frame).
    painter.save();
    painter.fillRect(QRectF(0, 0, w, h), VantrelTheme::bgPrimary());
    painter.setRenderHint(QPainter::Antialiasing, false);
    const Grid g = grid(size);
    const double d = m_parameters.dotSize;
    const int lastX = m_layer.width() - 1;
    const int lastY = m_layer.height() - 1;
    for (int row = 0; row < g.rows; ++row) {
        for (int column = 0; column < g.columns; ++column) {
            const QPointF centre = dotCentre(row, column);
            if (centre.x() < -d || centre.y() < -d || centre.x() > w + d || centre.y() > h + d)
                continue;
            const int x = std::clamp(int(centre.x() * layerScale), 0, lastX);
            const int y = std::clamp(int(centre.y() * layerScale), 0, lastY);
            painter.fillRect(
                QRectF(centre.x() - d / 2, centre.y() - d / 2, d, d), QColor::fromRgb(m_layer.pixel(x, y)));
        }
    }
    painter.restore();
}

} // namespace vantrel
