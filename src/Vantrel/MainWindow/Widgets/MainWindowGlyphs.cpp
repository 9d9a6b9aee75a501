#include "Vantrel/MainWindow/Widgets/MainWindowGlyphs.h"

#include "Vantrel/Chat/Widgets/ChatGlyphs.h"
#include "Vantrel/Support/Widgets/GlyphTable.h"

namespace vantrel::MainWindowGlyphs {

const GlyphTable &table()
{
    static const GlyphTable glyphs(
        QStringLiteral("main window"),
        [](GlyphTable::Builder &t) {
            const QByteArray &s = GlyphTable::outline();
            const QByteArray &f = GlyphTable::solid();
            t.add("bubble.left.fill",
                "<path " + f
                    + R"( d="M4 4h16a2 2 0 0 1 2 2v10a2 2 0 0 1-2 2H9l-5 4v-4a2 2 0 0 1-2-2V6a2 2 0 0 1 2-2z"/>)");
            t.add("clock", "<circle " + s + R"( cx="12" cy="12" r="9"/><path )" + s + R"( d="M12 7v5l3.5 2"/>)");
            t.add("checklist",
                "<path " + s
                    + R"( d="M3.5 6l1.5 1.5L8 4.5M3.5 12.5 5 14l3-3M3.5 19 5 20.5 8 17.5M11 6h10M11 12.5h10M11 19h10"/>)");
            t.add("gearshape",
                "<circle " + s + R"( cx="12" cy="12" r="3"/><path )" + s
                    + R"( d="M12 2.5v3M12 18.5v3M2.5 12h3M18.5 12h3M5.3 5.3l2.1 2.1M16.6 16.6l2.1 2.1M5.3 18.7l2.1-2.1M16.6 7.4l2.1-2.1"/><circle )"
                    + s + R"( cx="12" cy="12" r="6.5"/>)");
            t.add("questionmark.circle",
                "<circle " + s + R"( cx="12" cy="12" r="9"/><path )" + s
                    + R"( d="M9.5 9.5a2.5 2.5 0 1 1 3.5 2.3c-.7.3-1 .9-1 1.7v.5"/><circle )" + f
                    + R"( cx="12" cy="17" r="1.2"/>)");
            t.add("arrow.counterclockwise", "<path " + s + R"( d="M4.5 12a7.5 7.5 0 1 0 2.2-5.3M4 3.5V8h4.5"/>)");
            t.add("square.and.arrow.up", "<path " + s + R"( d="M12 15V3.5M8 7.5l4-4 4 4M8 11H6v10h12V11h-2"/>)");
            t.add("list.bullet",
                "<path " + s + R"( d="M9 6h11M9 12h11M9 18h11"/><circle )" + f + R"( cx="4.5" cy="6" r="1.3"/><circle )"
                    + f + R"( cx="4.5" cy="12" r="1.3"/><circle )" + f + R"( cx="4.5" cy="18" r="1.3"/>)");
            t.add("envelope",
                "<rect " + s + R"( x="3" y="5" width="18" height="14" rx="2"/><path )" + s
                    + R"( d="M3.5 6.5 12 13l8.5-6.5"/>)");
            t.add("envelope.fill",
                "<path " + f
                    + R"( d="M5 5h14a2 2 0 0 1 2 2v.4l-9 6.4-9-6.4V7a2 2 0 0 1 2-2zM3 9.8l9 6.4 9-6.4V17a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z"/>)");
            t.add("calendar",
                "<rect " + s + R"( x="3.5" y="5" width="17" height="15" rx="2"/><path )" + s
                    + R"( d="M3.5 10h17M8 3v4M16 3v4"/>)");
            t.add("arrowshape.turn.up.left", "<path " + s + R"( d="M9.5 5 3.5 11l6 6M3.5 11h10a7 7 0 0 1 7 7v1"/>)");
            t.add("bell", "<path " + s + R"( d="M6 16V11a6 6 0 0 1 12 0v5l1.5 2h-15zM10 20.5a2 2 0 0 0 4 0"/>)");
            t.add("magnifyingglass",
                "<circle " + s + R"( cx="10.5" cy="10.5" r="6.5"/><path )" + s + R"( d="M15.5 15.5 21 21"/>)");
            t.add("plus.bubble",
                "<path " + s
                    + R"( d="M4 4h16a2 2 0 0 1 2 2v10a2 2 0 0 1-2 2H9l-5 4v-4a2 2 0 0 1-2-2V6a2 2 0 0 1 2-2zM12 7.5v7M8.5 11h7"/>)");
            t.add("link",
                "<path " + s
                    + R"( d="M10 14a4 4 0 0 0 5.7 0l3.6-3.6a4 4 0 0 0-5.7-5.7L12 6.3M14 10a4 4 0 0 0-5.7 0l-3.6 3.6a4 4 0 0 0 5.7 5.7l1.6-1.6"/>)");
            t.add("bolt.fill", "<path " + f + R"( d="M13.5 2 4 13.5h7L10 22l10-12h-7z"/>)");
            t.add("message.fill",
                "<path " + f
                    + R"( d="M12 3c5 0 9 3.4 9 7.6s-4 7.6-9 7.6c-1 0-2-.1-2.9-.4L4 20.5l1.3-4.2C3.8 14.9 3 12.9 3 10.6 3 6.4 7 3 12 3z"/>)");
            t.add("macwindow",
                "<rect " + s + R"( x="2.5" y="4" width="19" height="16" rx="2"/><path )" + s
                    + R"( d="M2.5 8.5h19"/><circle )" + f + R"( cx="5.5" cy="6.3" r=".9"/><circle )" + f
                    + R"( cx="8.3" cy="6.3" r=".9"/>)");
            t.add("keyboard",
                "<rect " + s + R"( x="2" y="6" width="20" height="12" rx="2"/><path )" + s
                    + R"( d="M6 10h.01M10 10h.01M14 10h.01M18 10h.01M7 14h10"/>)");
            t.add("checkmark.circle.fill",
                "<path " + f
                    + R"( fill-rule="evenodd" d="M12 2a10 10 0 1 1 0 20 10 10 0 0 1 0-20zm-1.2 13.6 6-6-1.4-1.4-4.6 4.6-2.2-2.2-1.4 1.4z"/>)");
        },
        { &ChatGlyphs::table() }, GlyphTable::Tint::fill);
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

} // namespace vantrel::MainWindowGlyphs
