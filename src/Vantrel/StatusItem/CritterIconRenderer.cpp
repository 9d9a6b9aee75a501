#include "Vantrel/StatusItem/CritterIconRenderer.h"

#include "Vantrel/StatusItem/StatusGlyphs.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vantrel {

namespace {
// Halves away from zero, as std::round does.
double snapTo(double v, double step)
{
    return std::round(v / step) * step;
}

class PixelPainter
{
public:
    PixelPainter(QImage &image, const CritterIconRenderer::Canvas &canvas)
        : m_image(image)
        , m_canvas(canvas)
        , m_painter(&image)
    {
        m_painter.setRenderHint(QPainter::Antialiasing, false);
        m_painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        m_painter.setPen(Qt::NoPen);
    }

    QPainter &painter() { return m_painter; }
    QRectF px(const QRectF &points) const
    {
        return CritterIconRenderer::toPixels(points, m_image.width(), m_image.height(), m_canvas);
    }
    double pxX(double points) const { return points / m_canvas.stepX; }
    double pxY(double points) const { return points / m_canvas.stepY; }

    QPainterPath roundedRect(const QRectF &points, double radius) const
    {
        QPainterPath path;
        path.setFillRule(Qt::WindingFill);
        path.addRoundedRect(px(points), pxX(radius), pxY(radius));
        return path;
    }
    QPainterPath ellipse(const QRectF &points) const
    {
        QPainterPath path;
        path.setFillRule(Qt::WindingFill);
        path.addEllipse(px(points));
        return path;
    }

private:
    QImage &m_image;
    CritterIconRenderer::Canvas m_canvas;
    QPainter m_painter;
};

QImage newBitmap()
{
    QImage image(CritterIconRenderer::pixelSize, CritterIconRenderer::pixelSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

void finish(QImage &image)
{
    image.setDevicePixelRatio(double(image.width()) / 18.0);
}

void drawBodyAndEars(
    PixelPainter &p, const CritterIconRenderer::Canvas &c, const CritterIconRenderer::Geometry &g, const QColor &color)
{
    auto &painter = p.painter();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.fillRect(p.px(CritterIconRenderer::antennaStalk(c, g)), color);
    painter.fillPath(p.ellipse(CritterIconRenderer::antennaKnob(c, g)), color);
    painter.fillPath(p.roundedRect(g.body, g.bodyCornerRadius), color);
    QPainterPath ears = p.roundedRect(g.leftEar, g.earCornerRadius);
    ears.addPath(p.roundedRect(g.rightEar, g.earCornerRadius));
    painter.fillPath(ears, color);
}

void clearPath(QPainter &painter, const QPainterPath &path)
{
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.fillPath(path, Qt::black);
    painter.restore();
}

void drawBadge(
    PixelPainter &p, const CritterIconRenderer::Canvas &c, const CritterIconRenderer::Badge &badge, const QColor &color)
{
    auto &painter = p.painter();
    const QRectF r = CritterIconRenderer::badgeRect(c, badge);
    const double d = r.width();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);

    // A one-point ring cleared around the disc keeps it apart from the body.
    clearPath(painter, p.ellipse(r.adjusted(-1, -1, 1, 1)));

    QColor fill = color;
    fill.setAlphaF(float(CritterIconRenderer::badgeFillAlpha(badge)));
    painter.fillPath(p.ellipse(r), fill);

    QColor stroke = color;
    stroke.setAlphaF(float(CritterIconRenderer::badgeStrokeAlpha(badge)));
    painter.setPen(QPen(stroke, p.pxX(CritterIconRenderer::badgeLineWidth(c))));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(p.ellipse(r.adjusted(0.45, 0.45, -0.45, -0.45)));
    painter.setPen(Qt::NoPen);

    // The glyph is cut out of the disc.
    const QRectF glyphRect = p.px(r.adjusted(0.17 * d, 0.17 * d, -0.17 * d, -0.17 * d));
    const int glyphPixels = std::max(1, int(std::round(glyphRect.width())));
    const QImage glyph = StatusGlyphs::render(badge.symbolName, glyphPixels, Qt::black);
    if (!glyph.isNull()) {
        painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        painter.drawImage(QRectF(glyphRect.topLeft(), QSizeF(glyphPixels, glyphPixels)), glyph);
    }
    painter.restore();
}
} // namespace

double CritterIconRenderer::Badge::strength(Prominence prominence)
{
    switch (prominence) {
    case Prominence::primary:
        return 1.0;
    case Prominence::secondary:
        return 0.58;
    case Prominence::overridden:
        return 0.85;
    }
    return 1.0;
}

double CritterIconRenderer::Canvas::snapX(double v) const
{
    return snapTo(v, stepX);
}

double CritterIconRenderer::Canvas::snapY(double v) const
{
    return snapTo(v, stepY);
}

CritterIconRenderer::Canvas CritterIconRenderer::Canvas::forPixels(int pixelsWide, int pixelsHigh)
{
    Canvas c;
    c.stepX = 18.0 / std::max(pixelsWide, 1);
    c.stepY = 18.0 / std::max(pixelsHigh, 1);
    c.w = c.stepX * std::round(18.0 / c.stepX);
    c.h = c.stepY * std::round(18.0 / c.stepY);
    return c;
}

CritterIconRenderer::Geometry CritterIconRenderer::geometry(const Canvas &c, double e, double s)
{
    const double W = c.w;
    const double H = c.h;
    auto X = [&](double v) { return c.snapX(v); };
    auto Y = [&](double v) { return c.snapY(v); };

    Geometry g;
    const double bw = X(0.78 * W);
    const double bh = Y(0.58 * H);
    const double bx = X((W - bw) * 0.5);
    const double by = Y(0.12 * H);
    g.body = QRectF(bx, by, bw, bh);
    g.bodyCornerRadius = X(0.12 * W);
    g.centerX = X(0.5 * W);
    g.antennaBaseY = Y(bh + by);
    g.antennaTopY = Y(0.6 * e + 0.22 * H + bh + by);
    g.antennaKnobRadius = X(0.07 * W);
    g.antennaWidth = X(0.07 * W);
    const double o = X(0.28 * bw);
    const double eyeY = Y(0.58 * bh + by);
    g.leftEye = QPointF(X(0.5 * W - o), eyeY);
    g.rightEye = QPointF(X(0.5 * W + o), eyeY);
    g.eyeRadius = X(0.12 * bw);
    const double mw = X(0.34 * bw);
    const double mh = Y(0.1 * bh);
    g.mouth = QRectF(X((W - mw) * 0.5), Y(0.22 * bh + by), mw, mh);
    g.mouthCornerRadius = X(0.5 * mh);
    const double ew = X(0.09 * W);
    const double earH = Y(s * 0.32 * bh);
    g.earCornerRadius = X(0.4 * ew);
    const double earY = Y(0.35 * bh + by);
    g.leftEar = QRectF(X(0.3 * e + bx - ew - 0.01 * W), earY, ew, earH);
    g.rightEar = QRectF(X(bw + bx + 0.01 * W - 0.3 * e), earY, ew, earH);
    return g;
}

QRectF CritterIconRenderer::antennaStalk(const Canvas &c, const Geometry &g)
{
    return QRectF(c.snapX(g.centerX - g.antennaWidth * 0.5), c.snapY(g.antennaBaseY), g.antennaWidth,
        c.snapY(g.antennaTopY - g.antennaBaseY));
}

QRectF CritterIconRenderer::antennaKnob(const Canvas &c, const Geometry &g)
{
    const double r = g.antennaKnobRadius;
    return QRectF(c.snapX(g.centerX - r), c.snapY(g.antennaTopY - 0.5 * r), 2 * r, 2 * r);
}

QRectF CritterIconRenderer::eyeHole(const Canvas &c, const Geometry &g, QPointF eye, double blink)
{
    const double er = g.eyeRadius;
    const double ry = c.snapY(std::max(1.0 - blink, 0.1) * er);
    return QRectF(c.snapX(eye.x() - er), c.snapY(eye.y() - ry), 2 * er, 2 * ry);
}

QRectF CritterIconRenderer::sleepingLid(const Canvas &c, const Geometry &g, QPointF eye)
{
    const double lw = c.snapX(1.8 * g.eyeRadius);
    const double lh = c.snapY(std::max(2 * c.stepY, 0.06 * g.body.height()));
    return QRectF(c.snapX(eye.x() - 0.5 * lw), c.snapY(eye.y() - 0.5 * lh), lw, lh);
}

double CritterIconRenderer::sleepingLidRadius(const Canvas &c, const Geometry &g)
{
    const double lh = c.snapY(std::max(2 * c.stepY, 0.06 * g.body.height()));
    return c.snapX(0.6 * lh);
}

QRectF CritterIconRenderer::badgeRect(const Canvas &c, const Badge &badge)
{
    const double s = Badge::strength(badge.prominence);
    const double W = c.w;
    const double d = c.snapX(W * 0.52 * (0.92 + 0.08 * s));
    const double m = c.snapX(std::max(0.03 * W, 0.45));
    return QRectF(c.snapX(W - d - m), c.snapY(m), d, d);
}

double CritterIconRenderer::badgeFillAlpha(const Badge &badge)
{
    return std::min(0.36 + 0.24 * Badge::strength(badge.prominence), 1.0);
}

double CritterIconRenderer::badgeStrokeAlpha(const Badge &badge)
{
    return std::min(0.78 + 0.22 * Badge::strength(badge.prominence), 1.0);
}

double CritterIconRenderer::badgeLineWidth(const Canvas &c)
{
    return std::max(c.snapX(0.075 * c.w), 1.25);
}

double CritterIconRenderer::badgeGlyphPointSize(const Canvas &c, const Badge &badge)
{
    return std::max(0.82 * badgeRect(c, badge).width(), 7.0);
}

QRectF CritterIconRenderer::toPixels(const QRectF &points, int pixelsWide, int pixelsHigh, const Canvas &c)
{
    Q_UNUSED(pixelsWide);
    const double left = points.x() / c.stepX;
    const double top = pixelsHigh - (points.y() + points.height()) / c.stepY;
    return QRectF(left, top, points.width() / c.stepX, points.height() / c.stepY);
}

QImage CritterIconRenderer::makeIcon(
    double blink, double earWiggle, double earScale, const std::optional<Badge> &badge, const QColor &foreground)
{
    QImage image = newBitmap();
    const Canvas c = Canvas::forPixels(image.width(), image.height());
    const Geometry g = geometry(c, earWiggle, earScale);
    {
        PixelPainter p(image, c);
        drawBodyAndEars(p, c, g, foreground);
        QPainterPath holes = p.ellipse(eyeHole(c, g, g.leftEye, blink));
        holes.addPath(p.ellipse(eyeHole(c, g, g.rightEye, blink)));
        holes.addPath(p.roundedRect(g.mouth, g.mouthCornerRadius));
        clearPath(p.painter(), holes);
        if (badge)
            drawBadge(p, c, *badge, foreground);
    }
    finish(image);
    return image;
}

QImage CritterIconRenderer::makeRestingIcon(const QColor &foreground)
{
    return makeIcon(0, 0, 1, std::nullopt, foreground);
}

QImage CritterIconRenderer::makeSleepingIcon(const QColor &foreground)
{
    QImage image = newBitmap();
    const Canvas c = Canvas::forPixels(image.width(), image.height());
    const Geometry g = geometry(c, 0, 1);
    {
        PixelPainter p(image, c);
        drawBodyAndEars(p, c, g, foreground);
        const double radius = sleepingLidRadius(c, g);
        QPainterPath lids = p.roundedRect(sleepingLid(c, g, g.leftEye), radius);
        lids.addPath(p.roundedRect(sleepingLid(c, g, g.rightEye), radius));
        lids.addPath(p.roundedRect(g.mouth, g.mouthCornerRadius));
        clearPath(p.painter(), lids);
    }
    finish(image);
    return image;
}

} // namespace vantrel
