#include "Vantrel/StatusItem/StatusGlyphs.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

// Resources of a static library are registered by hand, once, from the global namespace.
static void initGlyphResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(StatusItemGlyphs);
        return true;
    }();
    Q_UNUSED(done);
}

namespace vantrel::StatusGlyphs {

namespace {
QString resourcePath(const QString &symbolName)
{
    return QStringLiteral(":/vantrel/glyphs/") + symbolName + QStringLiteral(".svg");
}
} // namespace

bool has(const QString &symbolName)
{
    initGlyphResources();
    return !symbolName.isEmpty() && !symbolName.contains(QLatin1Char('/')) && QFile::exists(resourcePath(symbolName));
}

QImage render(const QString &symbolName, int size, const QColor &color)
{
    if (!has(symbolName) || size <= 0)
        return {};
    QSvgRenderer svg(resourcePath(symbolName));
    if (!svg.isValid())
        return {};
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        svg.setAspectRatioMode(Qt::KeepAspectRatio);
        svg.render(&painter, QRectF(0, 0, size, size));
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), color);
    }
    return image;
}

QImage renderScaled(const QString &symbolName, int size, qreal dpr, const QColor &color)
{
    QImage image = render(symbolName, int(std::lround(size * dpr)), color);
    image.setDevicePixelRatio(dpr);
    return image;
}

} // namespace vantrel::StatusGlyphs
