#include "Vantrel/ChatPanel/Widgets/PanelGlyphs.h"

#include "Vantrel/MainWindow/Widgets/MainWindowGlyphs.h"
#include "Vantrel/Support/Widgets/GlyphTable.h"

namespace vantrel::PanelGlyphs {

const GlyphTable &table()
{
    static const GlyphTable glyphs(
        QStringLiteral("chat panel"),
        [](GlyphTable::Builder &t) {
            const QByteArray &s = GlyphTable::outline();
            const QByteArray &f = GlyphTable::solid();
            t.add("xmark", "<path " + s + R"( d="M6 6l12 12M18 6 6 18"/>)");
            t.add("arrow.up.left.and.arrow.down.right",
                "<path " + s + R"( d="M4 10V4h6M4 4l6.5 6.5M20 14v6h-6M20 20l-6.5-6.5"/>)");
            t.add("square.and.pencil",
                "<path " + s
                    + R"( d="M11 4H5a1.5 1.5 0 0 0-1.5 1.5v13A1.5 1.5 0 0 0 5 20h13a1.5 1.5 0 0 0 1.5-1.5V13"/><path )"
                    + s + R"( d="M17.5 3.5a2.1 2.1 0 0 1 3 3L12 15l-4 1 1-4z"/>)");
            t.add("plus.circle", "<circle " + s + R"( cx="12" cy="12" r="9"/><path )" + s + R"( d="M12 8v8M8 12h8"/>)");
            t.add("arrow.up.circle.fill",
                R"svg(<path fill="#000" fill-rule="evenodd" d="M12 1a11 11 0 1 1 0 22a11 11 0 1 1 0-22zM11 17.5V9.9l-3.2 3.2-1.4-1.4L12 6.1l5.6 5.6-1.4 1.4L13 9.9v7.6z"/>)svg");
            t.add("sparkles",
                "<path " + f
                    + R"( d="M10 3l1.6 4.6L16 9.2l-4.4 1.6L10 15.4l-1.6-4.6L4 9.2l4.4-1.6zM18 13l.9 2.3 2.3.9-2.3.9L18 19.4l-.9-2.3-2.3-.9 2.3-.9zM17.5 2.5l.6 1.5 1.5.6-1.5.6-.6 1.5-.6-1.5-1.5-.6 1.5-.6z"/>)");
            t.add("bolt.fill", "<path " + f + R"( d="M13.5 2 4.5 13.5H11l-1.5 8.5 9-11.5H12z"/>)");
            t.add("doc.fill", "<path " + f + R"( d="M6 2h8l5 5v13a2 2 0 0 1-2 2H6a2 2 0 0 1-2-2V4a2 2 0 0 1 2-2z"/>)");
            t.add("checkmark", "<path " + s + R"( d="M5 12.5l4.5 4.5L19 7.5"/>)");
            t.add("mic",
                "<rect " + s + R"( x="9" y="3" width="6" height="11" rx="3"/><path )" + s
                    + R"( d="M5.5 11.5a6.5 6.5 0 0 0 13 0M12 18v3"/>)");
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

} // namespace vantrel::PanelGlyphs
