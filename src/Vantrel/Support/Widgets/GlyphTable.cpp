#include "Vantrel/Support/Widgets/GlyphTable.h"

#include "Vantrel/Support/Widgets/TintedSvgGlyph.h"
#include "VantrelKit/Logging/Logger.h"

#include <QPainter>
#include <QSet>
#include <QSvgRenderer>

#include <algorithm>

namespace vantrel {

namespace {

const Logger &glyphLogger()
{
    static const Logger logger = Logger::make(QStringLiteral("glyphs"));
    return logger;
}

QStringList &missed()
{
    static QStringList names;
    return names;
}

// Black takes the colour; white marks (premultiplied grey level) stay white.
QPixmap drawKeepingWhite(const QByteArray &svg, int size, const QColor &color, qreal devicePixelRatio)
{
    const int pixels = qMax(1, qRound(size * devicePixelRatio));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(svg);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, pixels, pixels));
    painter.end();
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb px = line[x];
            const int a = qAlpha(px);
            if (a == 0)
                continue;
            // 0 for black ink, 1 for white marks.
            const double whiteness = double(qRed(px)) / a;
            const QColor mixed = QColor::fromRgbF(float(color.redF() * (1 - whiteness) + whiteness),
                float(color.greenF() * (1 - whiteness) + whiteness),
                float(color.blueF() * (1 - whiteness) + whiteness));
            const double alpha = a / 255.0 * (whiteness > 0.5 ? 1.0 : color.alphaF());
            line[x] = qPremultiply(qRgba(mixed.red(), mixed.green(), mixed.blue(), qRound(alpha * 255)));
        }
    }
    QPixmap out = QPixmap::fromImage(image);
    out.setDevicePixelRatio(devicePixelRatio);
    return out;
}

// The drawing's black replaced by the colour, drawn with the colour's alpha; nothing for an
// empty drawing.
QPixmap drawRecoloured(const QByteArray &drawing, int size, const QColor &color, qreal devicePixelRatio)
{
    const int pixels = qMax(1, qRound(size * devicePixelRatio));
    QPixmap out(pixels, pixels);
    out.fill(Qt::transparent);
    if (!drawing.isEmpty()) {
        QByteArray svg = drawing;
        svg.replace("#000", color.name(QColor::HexRgb).toLatin1());
        QSvgRenderer renderer(svg);
        QPainter painter(&out);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(color.alphaF());
        renderer.render(&painter);
    }
    out.setDevicePixelRatio(devicePixelRatio);
    return out;
}

// Views draw their glyphs in every paint: each drawing is rendered once per size, colour and
// ratio (GUI thread only).
QPixmap cached(const QByteArray &svg, GlyphTable::Tint tint, int size, const QColor &color, qreal devicePixelRatio,
    const std::function<QPixmap()> &render)
{
    static QHash<QByteArray, QPixmap> drawn;
    QByteArray key;
    key.reserve(svg.size() + 32);
    const quint32 rgba = color.rgba();
    const int kind = int(tint);
    key.append(reinterpret_cast<const char *>(&kind), sizeof kind)
        .append(reinterpret_cast<const char *>(&size), sizeof size)
        .append(reinterpret_cast<const char *>(&rgba), sizeof rgba)
        .append(reinterpret_cast<const char *>(&devicePixelRatio), sizeof devicePixelRatio)
        .append(svg);
    if (const auto found = drawn.constFind(key); found != drawn.cend())
        return *found;
    if (drawn.size() >= 512)
        drawn.clear();
    const QPixmap out = render();
    drawn.insert(key, out);
    return out;
}

} // namespace

void GlyphTable::Builder::add(const char *name, const QByteArray &body)
{
    m_table.m_drawings.insert(QString::fromLatin1(name), TintedSvgGlyph::document(body));
}

void GlyphTable::Builder::cut(const char *name, const QByteArray &body)
{
    m_table.m_cuts.insert(QString::fromLatin1(name), TintedSvgGlyph::document(body));
}

const QByteArray &GlyphTable::outline()
{
    static const QByteArray attributes
        = R"(fill="none" stroke="#000" stroke-width="2" stroke-linecap="round" stroke-linejoin="round")";
    return attributes;
}

const QByteArray &GlyphTable::solid()
{
    static const QByteArray attributes = R"(fill="#000")";
    return attributes;
}

GlyphTable::GlyphTable(
    QString tableName, const std::function<void(Builder &)> &drawings, QList<const GlyphTable *> borrowsFrom, Tint tint)
    : m_name(std::move(tableName))
    , m_borrowsFrom(std::move(borrowsFrom))
    , m_tint(tint)
{
    Builder builder(*this);
    drawings(builder);
}

const GlyphTable *GlyphTable::resolve(const QString &name) const
{
    if (m_drawings.contains(name))
        return this;
    for (const GlyphTable *table : m_borrowsFrom) {
        if (const GlyphTable *found = table->resolve(name))
            return found;
    }
    return nullptr;
}

bool GlyphTable::has(const QString &name) const
{
    return resolve(name) != nullptr;
}

QStringList GlyphTable::names() const
{
    QStringList out = m_drawings.keys();
    std::sort(out.begin(), out.end());
    return out;
}

void GlyphTable::reportMissing(const QString &name) const
{
    const QString entry = m_name + QStringLiteral(": ") + name;
    if (missed().contains(entry))
        return;
    missed().append(entry);
    glyphLogger().warning(QStringLiteral("No glyph \"") + name + QStringLiteral("\" in the ") + m_name
        + QStringLiteral(" symbols or the tables they borrow from"));
}

QStringList GlyphTable::missedNames()
{
    return missed();
}

QPixmap GlyphTable::draw(const QString &name, int size, const QColor &color, qreal devicePixelRatio) const
{
    const QByteArray &svg = m_drawings.value(name);
    switch (m_tint) {
    case Tint::fill:
        return TintedSvgGlyph::render(svg, size, color, devicePixelRatio, m_cuts.value(name));
    case Tint::keepWhite:
        if (size <= 0)
            return {};
        return cached(svg, m_tint, size, color, devicePixelRatio,
            [&] { return drawKeepingWhite(svg, size, color, devicePixelRatio); });
    case Tint::recolour:
        return cached(svg, m_tint, size, color, devicePixelRatio,
            [&] { return drawRecoloured(svg, size, color, devicePixelRatio); });
    }
    return {};
}

QPixmap GlyphTable::pixmap(const QString &name, int size, const QColor &color, qreal devicePixelRatio) const
{
    if (devicePixelRatio <= 0)
        devicePixelRatio = 1.0;
    if (const GlyphTable *owner = resolve(name))
        return owner->draw(name, size, color, devicePixelRatio);
    reportMissing(name);
    // What the last table asked would have drawn for it.
    const GlyphTable *last = this;
    while (!last->m_borrowsFrom.isEmpty())
        last = last->m_borrowsFrom.last();
    if (last->m_tint == Tint::recolour)
        return drawRecoloured({}, size, color, devicePixelRatio);
    return {};
}

QIcon GlyphTable::icon(const QString &name, int size, const QColor &color, qreal devicePixelRatio) const
{
    return QIcon(pixmap(name, size, color, devicePixelRatio));
}

} // namespace vantrel
