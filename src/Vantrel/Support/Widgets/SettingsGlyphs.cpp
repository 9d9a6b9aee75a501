#include "Vantrel/Support/Widgets/SettingsGlyphs.h"

#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

namespace vantrel::SettingsGlyphs {

namespace {

const QHash<QString, QByteArray> &glyphs()
{
    static const QHash<QString, QByteArray> table = [] {
        const QByteArray s
            = R"(fill="none" stroke="#000" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round")";
        const QByteArray f = R"(fill="#000")";
        QHash<QString, QByteArray> t;
        const auto add = [&t](const char *name, const QByteArray &body) {
            t.insert(QString::fromLatin1(name),
                QByteArray(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">)") + body + "</svg>");
        };
        add("person.crop.circle",
            "<circle " + s + R"( cx="12" cy="12" r="9"/><circle )" + s + R"( cx="12" cy="10" r="3.2"/><path )" + s
                + R"( d="M6.3 18.5c1.3-2.2 3.3-3.3 5.7-3.3s4.4 1.1 5.7 3.3"/>)");
        add("gearshape",
            "<circle " + s + R"( cx="12" cy="12" r="3"/><circle )" + s + R"( cx="12" cy="12" r="7"/><path )" + s
                + R"( d="M12 2.5V5M12 19v2.5M2.5 12H5M19 12h2.5M5.3 5.3l1.8 1.8M16.9 16.9l1.8 1.8M5.3 18.7l1.8-1.8M16.9 7.1l1.8-1.8"/>)");
        add("antenna",
            "<circle " + f + R"( cx="12" cy="11" r="1.8"/><path )" + s
                + R"( d="M12 13v8M8.5 7.5a5 5 0 0 0 0 7M15.5 7.5a5 5 0 0 1 0 7M5.5 4.5a9 9 0 0 0 0 13M18.5 4.5a9 9 0 0 1 0 13"/>)");
        add("sparkles",
            "<path " + s
                + R"( d="M10 3l1.6 4.4L16 9l-4.4 1.6L10 15l-1.6-4.4L4 9l4.4-1.6zM17.5 14l.8 2.2 2.2.8-2.2.8-.8 2.2-.8-2.2-2.2-.8 2.2-.8z"/>)");
        add("rectangle.stack",
            "<rect " + s + R"( x="3.5" y="9" width="17" height="11" rx="2"/><path )" + s + R"( d="M6 6h12M8.5 3h7"/>)");
        add("calendar",
            "<rect " + s + R"( x="3.5" y="5" width="17" height="15.5" rx="2"/><path )" + s
                + R"( d="M3.5 10h17M8 3v4M16 3v4"/>)");
        add("slider.horizontal",
            "<path " + s + R"( d="M3.5 7h9M17.5 7h3M3.5 17h3M11.5 17h9"/><circle )" + s
                + R"( cx="15" cy="7" r="2.5"/><circle )" + s + R"( cx="9" cy="17" r="2.5"/>)");
        add("network",
            "<rect " + s + R"( x="9" y="3" width="6" height="5" rx="1"/><rect )" + s
                + R"( x="3" y="16" width="6" height="5" rx="1"/><rect )" + s
                + R"( x="15" y="16" width="6" height="5" rx="1"/><path )" + s + R"( d="M12 8v4M6 16v-4h12v4"/>)");
        add("waveform", "<path " + s + R"( d="M3 12h1.5M7 8v8M10.5 4v16M14 7v10M17.5 9.5v5M21 12h-1"/>)");
        add("lock.shield",
            "<path " + s + R"( d="M12 2.8l7.5 3v5.7c0 4.6-3.1 8.3-7.5 9.7-4.4-1.4-7.5-5.1-7.5-9.7V5.8z"/><rect )" + s
                + R"( x="9" y="11" width="6" height="5" rx="1"/><path )" + s
                + R"( d="M10.2 11V9.5a1.8 1.8 0 0 1 3.6 0V11"/>)");
        add("ladybug",
            "<ellipse " + s + R"( cx="12" cy="14" rx="6" ry="7"/><path )" + s
                + R"( d="M12 7v14M9 5.5l-1.5-2M15 5.5l1.5-2M6 11H3M6 16H3M18 11h3M18 16h3"/>)");
        add("info.circle",
            "<circle " + s + R"( cx="12" cy="12" r="9"/><path )" + s + R"( d="M12 11v6"/><circle )" + f
                + R"( cx="12" cy="7.8" r="1.2"/>)");
        add("globe",
            "<circle " + s + R"( cx="12" cy="12" r="9"/><path )" + s
                + R"( d="M3 12h18M12 3c2.5 2.6 3.8 5.6 3.8 9s-1.3 6.4-3.8 9c-2.5-2.6-3.8-5.6-3.8-9S9.5 5.6 12 3z"/>)");
        add("bubble.left.and.bubble.right",
            "<path " + s
                + R"( d="M3 5.5A1.5 1.5 0 0 1 4.5 4h9A1.5 1.5 0 0 1 15 5.5v5a1.5 1.5 0 0 1-1.5 1.5H8l-3 2.5V12h-.5A1.5 1.5 0 0 1 3 10.5z"/><path )"
                + s
                + R"( d="M17.5 8.5h2A1.5 1.5 0 0 1 21 10v5a1.5 1.5 0 0 1-1.5 1.5H19V19l-3-2.5h-4.5A1.5 1.5 0 0 1 10 15v-.5"/>)");
        add("doc.text",
            "<path " + s + R"( d="M6 3h8l4.5 4.5V20a1 1 0 0 1-1 1H6a1 1 0 0 1-1-1V4a1 1 0 0 1 1-1z"/><path )" + s
                + R"( d="M14 3v4.5h4.5M8.5 12h7M8.5 15.5h7M8.5 19h4"/>)");
        add("trash", "<path " + s + R"( d="M4 6.5h16M9.5 6.5V4h5v2.5M6.5 6.5l1 14h9l1-14M10 10.5v6.5M14 10.5v6.5"/>)");
        add("envelope",
            "<rect " + s + R"( x="3" y="5.5" width="18" height="13" rx="2"/><path )" + s
                + R"( d="M3.5 6.5l8.5 6.5 8.5-6.5"/>)");
        add("checkmark.circle.fill",
            "<circle " + f
                + R"( cx="12" cy="12" r="10"/><path fill="none" stroke="#fff" stroke-width="2.2" stroke-linecap="round" stroke-linejoin="round" d="M7.5 12.3l3 3 6-6.3"/>)");
        add("arrow.right.circle",
            "<circle " + s + R"( cx="12" cy="12" r="9"/><path )" + s + R"( d="M7.5 12h9M13 8.5l3.5 3.5-3.5 3.5"/>)");
        add("arrow.clockwise", "<path " + s + R"( d="M19.5 12a7.5 7.5 0 1 1-2.2-5.3M20 3.5V8h-4.5"/>)");
        add("link",
            "<path " + s
                + R"( d="M10.5 13.5a3.5 3.5 0 0 0 5 0l3-3a3.5 3.5 0 0 0-5-5l-1 1M13.5 10.5a3.5 3.5 0 0 0-5 0l-3 3a3.5 3.5 0 0 0 5 5l1-1"/>)");
        add("checkmark.circle",
            "<circle " + s + R"( cx="12" cy="12" r="9"/><path )" + s + R"( d="M8 12.3l2.8 2.8L16.2 9.5"/>)");
        add("xmark.circle", "<circle " + s + R"( cx="12" cy="12" r="9"/><path )" + s + R"( d="M9 9l6 6M15 9l-6 6"/>)");
        return t;
    }();
    return table;
}

QPixmap draw(const QString &name, int size, const QColor &color, qreal devicePixelRatio)
{
    const int pixels = qMax(1, qRound(size * devicePixelRatio));
    QPixmap out(pixels, pixels);
    out.fill(Qt::transparent);
    const auto it = glyphs().constFind(name);
    if (it != glyphs().constEnd()) {
        // Drawn in the colour itself: the outlines are black in the table.
        QByteArray svg = it.value();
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

} // namespace

bool has(const QString &name)
{
    return glyphs().contains(name);
}

QPixmap pixmap(const QString &name, int size, const QColor &color, qreal devicePixelRatio)
{
    // Panes draw their glyphs in every paint: each one is parsed and coloured once.
    static QHash<QString, QPixmap> drawn;
    const QString key = name + QLatin1Char('|') + QString::number(size) + QLatin1Char('|')
        + QString::number(color.rgba(), 16) + QLatin1Char('|') + QString::number(devicePixelRatio);
    if (const auto found = drawn.constFind(key); found != drawn.cend())
        return *found;
    if (drawn.size() >= 512)
        drawn.clear();
    const QPixmap out = draw(name, size, color, devicePixelRatio);
    drawn.insert(key, out);
    return out;
}

QIcon icon(const QString &name, int size, const QColor &color)
{
    QIcon out;
    out.addPixmap(pixmap(name, size, color, 1.0));
    out.addPixmap(pixmap(name, size, color, 2.0));
    return out;
}

} // namespace vantrel::SettingsGlyphs
