#include "Vantrel/Tasks/Widgets/TasksGlyphs.h"

#include "Vantrel/MainWindow/Widgets/MainWindowGlyphs.h"
#include "Vantrel/Support/Widgets/GlyphTable.h"

namespace vantrel::TasksGlyphs {

const GlyphTable &table()
{
    static const GlyphTable glyphs(
        QStringLiteral("tasks"),
        [](GlyphTable::Builder &t) {
            const QByteArray &s = GlyphTable::outline();
            const QByteArray &f = GlyphTable::solid();
            t.add("arrow.clockwise", "<path " + s + R"( d="M19.5 12a7.5 7.5 0 1 1-2.2-5.3M20 3.5V8h-4.5"/>)");
            t.add("trash",
                "<path " + s + R"( d="M4 6.5h16M9.5 6.5V4h5v2.5M6 6.5l1 13.5h10l1-13.5M10 10.5v6M14 10.5v6"/>)");
            t.add("paperplane", "<path " + s + R"( d="M21 3 3 10.5l7 2.5 2.5 7zM10 13l5-5"/>)");
            t.add("checkmark.circle",
                "<circle " + s + R"( cx="12" cy="12" r="9"/><path )" + s + R"( d="M8 12.3l2.7 2.7L16 9.5"/>)");
            t.add("clock.fill",
                "<path " + f
                    + R"( fill-rule="evenodd" d="M12 2a10 10 0 1 1 0 20 10 10 0 0 1 0-20zm-1 4.5v6.1l4.3 2.6 1-1.7-3.3-2V6.5z"/>)");
            t.add("xmark.circle.fill",
                "<path " + f
                    + R"( fill-rule="evenodd" d="M12 2a10 10 0 1 1 0 20 10 10 0 0 1 0-20zM8.5 7.1 7.1 8.5 10.6 12l-3.5 3.5 1.4 1.4 3.5-3.5 3.5 3.5 1.4-1.4-3.5-3.5 3.5-3.5-1.4-1.4-3.5 3.5z"/>)");
            t.add("exclamationmark.triangle.fill",
                "<path " + f
                    + R"( fill-rule="evenodd" d="M10.3 3.2a2 2 0 0 1 3.4 0l8.5 14.8a2 2 0 0 1-1.7 3H3.5a2 2 0 0 1-1.7-3zM11 8.5v6h2v-6zm1 8.2a1.2 1.2 0 1 0 0 2.4 1.2 1.2 0 0 0 0-2.4z"/>)");
            t.add("exclamationmark.circle.fill",
                "<path " + f
                    + R"( fill-rule="evenodd" d="M12 2a10 10 0 1 1 0 20 10 10 0 0 1 0-20zm-1 5v7h2V7zm1 9a1.2 1.2 0 1 0 0 2.4 1.2 1.2 0 0 0 0-2.4z"/>)");
            t.add("plus", "<path " + s + R"( d="M12 5v14M5 12h14"/>)");
            t.add("ellipsis",
                "<circle " + f + R"( cx="5.5" cy="12" r="1.6"/><circle )" + f + R"( cx="12" cy="12" r="1.6"/><circle )"
                    + f + R"( cx="18.5" cy="12" r="1.6"/>)");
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

} // namespace vantrel::TasksGlyphs
