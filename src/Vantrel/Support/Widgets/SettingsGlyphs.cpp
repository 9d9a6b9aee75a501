#include "Vantrel/Support/Widgets/SettingsGlyphs.h"

#include "Vantrel/Support/Widgets/GlyphTable.h"

namespace vantrel::SettingsGlyphs {

const GlyphTable &table()
{
    static const GlyphTable glyphs(
        QStringLiteral("settings"),
        [](GlyphTable::Builder &t) {
            // Thinner than the other tables' outlines.
            const QByteArray s
                = R"(fill="none" stroke="#000" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round")";
            const QByteArray &f = GlyphTable::solid();
            t.add("person.crop.circle",
                "<circle " + s + R"( cx="12" cy="12" r="9"/><circle )" + s + R"( cx="12" cy="10" r="3.2"/><path )" + s
                    + R"( d="M6.3 18.5c1.3-2.2 3.3-3.3 5.7-3.3s4.4 1.1 5.7 3.3"/>)");
            t.add("gearshape",
                "<circle " + s + R"( cx="12" cy="12" r="3"/><circle )" + s + R"( cx="12" cy="12" r="7"/><path )" + s
                    + R"( d="M12 2.5V5M12 19v2.5M2.5 12H5M19 12h2.5M5.3 5.3l1.8 1.8M16.9 16.9l1.8 1.8M5.3 18.7l1.8-1.8M16.9 7.1l1.8-1.8"/>)");
            t.add("antenna",
                "<circle " + f + R"( cx="12" cy="11" r="1.8"/><path )" + s
                    + R"( d="M12 13v8M8.5 7.5a5 5 0 0 0 0 7M15.5 7.5a5 5 0 0 1 0 7M5.5 4.5a9 9 0 0 0 0 13M18.5 4.5a9 9 0 0 1 0 13"/>)");
            t.add("sparkles",
                "<path " + s
                    + R"( d="M10 3l1.6 4.4L16 9l-4.4 1.6L10 15l-1.6-4.4L4 9l4.4-1.6zM17.5 14l.8 2.2 2.2.8-2.2.8-.8 2.2-.8-2.2-2.2-.8 2.2-.8z"/>)");
            t.add("rectangle.stack",
                "<rect " + s + R"( x="3.5" y="9" width="17" height="11" rx="2"/><path )" + s
                    + R"( d="M6 6h12M8.5 3h7"/>)");
            t.add("calendar",
                "<rect " + s + R"( x="3.5" y="5" width="17" height="15.5" rx="2"/><path )" + s
                    + R"( d="M3.5 10h17M8 3v4M16 3v4"/>)");
            t.add("slider.horizontal",
                "<path " + s + R"( d="M3.5 7h9M17.5 7h3M3.5 17h3M11.5 17h9"/><circle )" + s
                    + R"( cx="15" cy="7" r="2.5"/><circle )" + s + R"( cx="9" cy="17" r="2.5"/>)");
            t.add("network",
                "<rect " + s + R"( x="9" y="3" width="6" height="5" rx="1"/><rect )" + s
                    + R"( x="3" y="16" width="6" height="5" rx="1"/><rect )" + s
                    + R"( x="15" y="16" width="6" height="5" rx="1"/><path )" + s + R"( d="M12 8v4M6 16v-4h12v4"/>)");
            t.add("waveform", "<path " + s + R"( d="M3 12h1.5M7 8v8M10.5 4v16M14 7v10M17.5 9.5v5M21 12h-1"/>)");
            t.add("lock.shield",
                "<path " + s + R"( d="M12 2.8l7.5 3v5.7c0 4.6-3.1 8.3-7.5 9.7-4.4-1.4-7.5-5.1-7.5-9.7V5.8z"/><rect )"
                    + s + R"( x="9" y="11" width="6" height="5" rx="1"/><path )" + s
                    + R"( d="M10.2 11V9.5a1.8 1.8 0 0 1 3.6 0V11"/>)");
            t.add("ladybug",
                "<ellipse " + s + R"( cx="12" cy="14" rx="6" ry="7"/><path )" + s
                    + R"( d="M12 7v14M9 5.5l-1.5-2M15 5.5l1.5-2M6 11H3M6 16H3M18 11h3M18 16h3"/>)");
            t.add("info.circle",
                "<circle " + s + R"( cx="12" cy="12" r="9"/><path )" + s + R"( d="M12 11v6"/><circle )" + f
                    + R"( cx="12" cy="7.8" r="1.2"/>)");
            t.add("globe",
                "<circle " + s + R"( cx="12" cy="12" r="9"/><path )" + s
                    + R"( d="M3 12h18M12 3c2.5 2.6 3.8 5.6 3.8 9s-1.3 6.4-3.8 9c-2.5-2.6-3.8-5.6-3.8-9S9.5 5.6 12 3z"/>)");
            t.add("bubble.left.and.bubble.right",
                "<path " + s
                    + R"( d="M3 5.5A1.5 1.5 0 0 1 4.5 4h9A1.5 1.5 0 0 1 15 5.5v5a1.5 1.5 0 0 1-1.5 1.5H8l-3 2.5V12h-.5A1.5 1.5 0 0 1 3 10.5z"/><path )"
                    + s
                    + R"( d="M17.5 8.5h2A1.5 1.5 0 0 1 21 10v5a1.5 1.5 0 0 1-1.5 1.5H19V19l-3-2.5h-4.5A1.5 1.5 0 0 1 10 15v-.5"/>)");
            t.add("doc.text",
                "<path " + s + R"( d="M6 3h8l4.5 4.5V20a1 1 0 0 1-1 1H6a1 1 0 0 1-1-1V4a1 1 0 0 1 1-1z"/><path )" + s
                    + R"( d="M14 3v4.5h4.5M8.5 12h7M8.5 15.5h7M8.5 19h4"/>)");
            t.add("trash",
                "<path " + s + R"( d="M4 6.5h16M9.5 6.5V4h5v2.5M6.5 6.5l1 14h9l1-14M10 10.5v6.5M14 10.5v6.5"/>)");
            t.add("envelope",
                "<rect " + s + R"( x="3" y="5.5" width="18" height="13" rx="2"/><path )" + s
                    + R"( d="M3.5 6.5l8.5 6.5 8.5-6.5"/>)");
            t.add("checkmark.circle.fill",
                "<circle " + f
                    + R"( cx="12" cy="12" r="10"/><path fill="none" stroke="#fff" stroke-width="2.2" stroke-linecap="round" stroke-linejoin="round" d="M7.5 12.3l3 3 6-6.3"/>)");
            t.add("arrow.right.circle",
                "<circle " + s + R"( cx="12" cy="12" r="9"/><path )" + s
                    + R"( d="M7.5 12h9M13 8.5l3.5 3.5-3.5 3.5"/>)");
            t.add("arrow.clockwise", "<path " + s + R"( d="M19.5 12a7.5 7.5 0 1 1-2.2-5.3M20 3.5V8h-4.5"/>)");
            t.add("link",
                "<path " + s
                    + R"( d="M10.5 13.5a3.5 3.5 0 0 0 5 0l3-3a3.5 3.5 0 0 0-5-5l-1 1M13.5 10.5a3.5 3.5 0 0 0-5 0l-3 3a3.5 3.5 0 0 0 5 5l1-1"/>)");
            t.add("checkmark.circle",
                "<circle " + s + R"( cx="12" cy="12" r="9"/><path )" + s + R"( d="M8 12.3l2.8 2.8L16.2 9.5"/>)");
            t.add("xmark.circle",
                "<circle " + s + R"( cx="12" cy="12" r="9"/><path )" + s + R"( d="M9 9l6 6M15 9l-6 6"/>)");
        },
        {}, GlyphTable::Tint::recolour);
    return glyphs;
}

bool has(const QString &name)
{
    return table().has(name);
}

QPixmap pixmap(const QString &name, int size, const QColor &color, qreal devicePixelRatio)
{
    return table().pixmap(name, size, color, devicePixelRatio);
}

QIcon icon(const QString &name, int size, const QColor &color)
{
    QIcon out;
    out.addPixmap(pixmap(name, size, color, 1.0));
    out.addPixmap(pixmap(name, size, color, 2.0));
    return out;
}

} // namespace vantrel::SettingsGlyphs
