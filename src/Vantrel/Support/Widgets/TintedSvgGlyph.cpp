#include "Vantrel/Support/Widgets/TintedSvgGlyph.h"

#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

namespace vantrel::TintedSvgGlyph {

QByteArray document(const QByteArray &body)
{
    return QByteArray(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">)") + body + "</svg>";
}

namespace {

QPixmap draw(const QByteArray &svg, int size, const QColor &color, qreal devicePixelRatio, const QByteArray &cutOut)
{
    const int pixels = qMax(1, qRound(size * devicePixelRatio));
    QPixmap out(pixels, pixels);
    out.fill(Qt::transparent);
    QSvgRenderer renderer(svg);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, pixels, pixels));
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(out.rect(), color);
    if (!cutOut.isEmpty()) {
        QSvgRenderer cut(cutOut);
        painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        cut.render(&painter, QRectF(0, 0, pixels, pixels));
    }
    painter.end();
    out.setDevicePixelRatio(devicePixelRatio);
    return out;
}

} // namespace

QPixmap render(const QByteArray &svg, int size, const QColor &color, qreal devicePixelRatio, const QByteArray &cutOut)
{
    // Views draw their glyphs in every paint (an animation under them repaints them many times
    // a second): each drawing is parsed and tinted once. Pixmaps belong to the GUI thread.
    static QHash<QByteArray, QPixmap> drawn;
    QByteArray key;
    key.reserve(svg.size() + cutOut.size() + 32);
    const quint32 rgba = color.rgba();
    key.append(reinterpret_cast<const char *>(&size), sizeof size)
        .append(reinterpret_cast<const char *>(&rgba), sizeof rgba)
        .append(reinterpret_cast<const char *>(&devicePixelRatio), sizeof devicePixelRatio)
        .append(svg)
        .append('\0')
        .append(cutOut);
    if (const auto found = drawn.constFind(key); found != drawn.cend())
        return *found;
    if (drawn.size() >= 512)
        drawn.clear();
    const QPixmap out = draw(svg, size, color, devicePixelRatio, cutOut);
    drawn.insert(key, out);
    return out;
}

} // namespace vantrel::TintedSvgGlyph
