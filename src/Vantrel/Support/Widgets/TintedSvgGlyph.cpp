#include "Vantrel/Support/Widgets/TintedSvgGlyph.h"

#include <QPainter>
#include <QSvgRenderer>

namespace vantrel::TintedSvgGlyph {

QByteArray document(const QByteArray &body)
{
    return QByteArray(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">)") + body + "</svg>";
}

QPixmap render(const QByteArray &svg, int size, const QColor &color, qreal devicePixelRatio, const QByteArray &cutOut)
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

} // namespace vantrel::TintedSvgGlyph
