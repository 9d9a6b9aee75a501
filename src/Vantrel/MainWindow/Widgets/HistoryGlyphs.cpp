#include "Vantrel/MainWindow/Widgets/HistoryGlyphs.h"

#include "Vantrel/MainWindow/Widgets/MainWindowGlyphs.h"
#include "Vantrel/Support/Widgets/GlyphTable.h"

namespace vantrel::HistoryGlyphs {

const GlyphTable &table()
{
    static const GlyphTable glyphs(
        QStringLiteral("history"),
        [](GlyphTable::Builder &t) {
            const QByteArray &s = GlyphTable::outline();
            const QByteArray &f = GlyphTable::solid();
            t.add("cloud.fill",
                "<path " + f + R"( d="M7 19h10.5a4.5 4.5 0 0 0 .6-8.96A6 6 0 0 0 6.6 9.1 5 5 0 0 0 7 19z"/>)");
            const QByteArray pin = R"( d="M9 3h6l-1 6 3.5 3.5v1.5h-11v-1.5L10 9z"/><path )";
            t.add("pin", "<path " + s + pin + s + R"( d="M12 14v7"/>)");
            t.add("pin.fill", "<path " + f + pin + s + R"( d="M12 14v7"/>)");
            t.add("pin.slash", "<path " + s + pin + s + R"( d="M12 14v7M3.5 3.5l17 17"/>)");
            // Its strokes lie on pixel centres at 12 px, where the rows' hover button draws it:
            // strokes across two pixels blend the red with the button to under 3:1.
            t.add("trash", "<path " + s + R"( d="M3 7h18M9 7V3h6v4M5 7v14h14V7M9 11v6M15 11v6"/>)");
            t.add("pencil", "<path " + s + R"( d="M4 20l1-4.5L15.5 5a2.1 2.1 0 0 1 3 3L8 18.5zM13.5 7l3 3"/>)");
            t.add("magnifyingglass",
                "<circle " + s + R"( cx="10.5" cy="10.5" r="6.5"/><path )" + s + R"( d="M15.5 15.5 21 21"/>)");
            t.add("link",
                "<path " + s
                    + R"( d="M10 14a4 4 0 0 0 5.7 0l3-3a4 4 0 0 0-5.7-5.7l-1.2 1.2M14 10a4 4 0 0 0-5.7 0l-3 3a4 4 0 0 0 5.7 5.7l1.2-1.2"/>)");
            t.add("square.and.arrow.down", "<path " + s + R"( d="M12 3v11.5M8 10.5l4 4 4-4M8 8H6v13h12V8h-2"/>)");
        },
        { &MainWindowGlyphs::table() }, GlyphTable::Tint::fill);
    return glyphs;
}

QPixmap pixmap(const QString &name, int size, const QColor &color, qreal devicePixelRatio)
{
    return table().pixmap(name, size, color, devicePixelRatio);
}

QIcon icon(const QString &name, int size, const QColor &color, qreal devicePixelRatio)
{
    return table().icon(name, size, color, devicePixelRatio);
}

} // namespace vantrel::HistoryGlyphs
