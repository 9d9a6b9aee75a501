#include "Vantrel/AccountSettings/Widgets/AccountGlyphs.h"

#include "Vantrel/MainWindow/Widgets/MainWindowGlyphs.h"
#include "Vantrel/Support/Widgets/GlyphTable.h"

namespace vantrel::AccountGlyphs {

const GlyphTable &table()
{
    static const GlyphTable glyphs(
        QStringLiteral("account"),
        [](GlyphTable::Builder &t) {
            const QByteArray &s = GlyphTable::outline();
            const QByteArray &f = GlyphTable::solid();
            t.add("bolt.fill", "<path " + f + R"( d="M13.5 2 4.5 13.5H11L10 22l9.5-12H13z"/>)");
            t.add("arrow.triangle.2.circlepath",
                "<path " + s + R"( d="M4.5 11a7.5 7.5 0 0 1 13-4.5M19.5 13a7.5 7.5 0 0 1-13 4.5"/><path )" + f
                    + R"( d="M20 3v6h-6zM4 21v-6h6z"/>)");
            t.add("globe",
                "<circle " + s + R"( cx="12" cy="12" r="9"/><path )" + s
                    + R"( d="M3 12h18M12 3c2.5 2.7 3.7 5.7 3.7 9s-1.2 6.3-3.7 9c-2.5-2.7-3.7-5.7-3.7-9S9.5 5.7 12 3z"/>)");
            t.add("person.crop.circle.fill", R"(<circle cx="12" cy="12" r="10" fill="#000"/>)");
            t.cut("person.crop.circle.fill",
                R"(<circle cx="12" cy="9.5" r="3.6" fill="#000"/><path d="M5.8 18.4c1.3-2.6 3.6-3.9 6.2-3.9s4.9 1.3 6.2 3.9" stroke="#000" stroke-width="2.4" fill="none" stroke-linecap="round"/>)");
            t.add("plus.circle.fill", R"(<circle cx="12" cy="12" r="10" fill="#000"/>)");
            t.cut("plus.circle.fill",
                R"(<path d="M12 7v10M7 12h10" stroke="#000" stroke-width="2.4" stroke-linecap="round"/>)");
            t.add("checkmark.circle.fill", R"(<circle cx="12" cy="12" r="10" fill="#000"/>)");
            t.cut("checkmark.circle.fill",
                R"(<path d="M7.5 12.5l3 3 6-6.5" stroke="#000" stroke-width="2.4" fill="none" stroke-linecap="round" stroke-linejoin="round"/>)");
            t.add("rectangle.portrait.and.arrow.right",
                "<path " + s
                    + R"( d="M14 4H6.5A1.5 1.5 0 0 0 5 5.5v13A1.5 1.5 0 0 0 6.5 20H14M10.5 12H21M17.5 8.5 21 12l-3.5 3.5"/>)");
            t.add("paperplane.fill", "<path " + f + R"( d="M21.5 2.5 2.5 10.2l7 2.9 2.8 7.4zM9.5 13.1 21.5 2.5"/>)");
            t.add("envelope.fill", "<rect " + f + R"( x="2.5" y="5" width="19" height="14" rx="2.5"/>)");
            t.cut("envelope.fill",
                R"(<path fill="none" stroke="#000" stroke-width="1.6" stroke-linejoin="round" d="M3.5 6.5 12 13l8.5-6.5"/>)");
            t.add("envelope.badge.fill",
                "<rect " + f + R"( x="2.5" y="6" width="16" height="13" rx="2.5"/><circle )" + f
                    + R"( cx="19.5" cy="5.5" r="3.5"/>)");
            t.cut("envelope.badge.fill",
                R"(<path fill="none" stroke="#000" stroke-width="1.6" stroke-linejoin="round" d="M3.5 7.5l7 5.5 7-5.5"/>)");
            t.add("calendar",
                "<rect " + s + R"( x="3.5" y="5" width="17" height="15" rx="2.5"/><path )" + s
                    + R"( d="M3.5 10h17M8 3v4M16 3v4"/>)");
            t.add("calendar.badge.clock",
                "<path " + s
                    + R"( d="M12 20H6a2.5 2.5 0 0 1-2.5-2.5v-10A2.5 2.5 0 0 1 6 5h11a2.5 2.5 0 0 1 2.5 2.5V11M3.5 10h16M8 3v4M15 3v4"/><circle )"
                    + s + R"( cx="17.5" cy="17.5" r="4"/><path )" + s + R"( d="M17.5 15.8v1.9l1.2.9"/>)");
            t.add("power", "<path " + s + R"( d="M12 3v8M7 6.3a7.5 7.5 0 1 0 10 0"/>)");
            t.add("book.fill",
                "<path " + f
                    + R"( d="M4 4.5A1.5 1.5 0 0 1 5.5 3H11v17H5.5A1.5 1.5 0 0 1 4 18.5zM13 3h5.5A1.5 1.5 0 0 1 20 4.5v14a1.5 1.5 0 0 1-1.5 1.5H13z"/>)");
            t.add("lock.shield.fill", R"(<path d="M12 2 4 5v6c0 5 3.4 9.3 8 11 4.6-1.7 8-6 8-11V5z" fill="#000"/>)");
            t.cut("lock.shield.fill",
                R"(<rect x="9" y="11" width="6" height="5" rx="1" fill="#000"/><path d="M10.3 11V9.5a1.7 1.7 0 0 1 3.4 0V11" stroke="#000" stroke-width="1.4" fill="none"/>)");
            t.add("doc.text.fill",
                "<path " + f
                    + R"( d="M6 2.5h8l5 5V20a1.5 1.5 0 0 1-1.5 1.5h-11A1.5 1.5 0 0 1 5 20V4a1.5 1.5 0 0 1 1-1.5z"/>)");
            t.cut("doc.text.fill",
                R"(<path fill="none" stroke="#000" stroke-width="1.5" stroke-linecap="round" d="M8.5 12h7M8.5 15h7M8.5 18h4.5"/>)");
            t.add("trash",
                "<path " + s + R"( d="M4 6.5h16M9.5 6.5V4h5v2.5M6 6.5l1 13.5h10l1-13.5M10 10.5v6M14 10.5v6"/>)");
            t.add("arrow.up.right", "<path " + s + R"( d="M7 17 17 7M9 7h8v8"/>)");
            // Automation: a gear, as the desktop's own settings draw it.
            t.add("gearshape.fill",
                "<path " + f
                    + R"( d="M19.8 10.3 22.4 10.6 22.4 13.4 19.8 13.7 18.7 16.3 20.3 18.4 18.4 20.3 16.3 18.7 13.7 19.8 13.4 22.4 10.6 22.4 10.3 19.8 7.7 18.7 5.6 20.3 3.7 18.4 5.3 16.3 4.2 13.7 1.6 13.4 1.6 10.6 4.2 10.3 5.3 7.7 3.7 5.6 5.6 3.7 7.7 5.3 10.3 4.2 10.6 1.6 13.4 1.6 13.7 4.2 16.3 5.3 18.4 3.7 20.3 5.6 18.7 7.7z"/>)");
            t.cut("gearshape.fill", R"(<circle cx="12" cy="12" r="3.4" fill="#000"/>)");
            t.add("bell.fill",
                "<path " + f
                    + R"( d="M12 2.5a6 6 0 0 0-6 6v4.2L4 16.5v1h16v-1l-2-3.8V8.5a6 6 0 0 0-6-6zM9.5 19a2.5 2.5 0 0 0 5 0z"/>)");
            t.add("hand.raised.fill",
                "<path " + f
                    + R"( d="M8 11V5.5a1.5 1.5 0 0 1 3 0V10h.5V4a1.5 1.5 0 0 1 3 0v6h.5V5.5a1.5 1.5 0 0 1 3 0V14c0 4.4-2.9 8-7 8-2.5 0-4.2-1.3-5.4-3.2L3.2 14.6a1.5 1.5 0 0 1 2.5-1.6L8 15.5z"/>)");
            t.add("rectangle.inset.filled.and.person.filled",
                "<rect " + s + R"( x="2.5" y="4" width="19" height="13" rx="2"/><rect )" + f
                    + R"( x="5" y="6.5" width="14" height="8" rx="1"/><circle )" + f
                    + R"( cx="17" cy="18.5" r="2"/><path )" + f + R"( d="M13.5 23a3.5 3 0 0 1 7 0z"/>)");
            t.add("mic.fill",
                "<rect " + f + R"( x="8.5" y="2.5" width="7" height="12" rx="3.5"/><path )" + s
                    + R"( d="M5.5 11a6.5 6.5 0 0 0 13 0M12 17.5V21M8.5 21h7"/>)");
            t.add("waveform", "<path " + s + R"( d="M3 12h1M6.5 8v8M10 4v16M13.5 7v10M17 9.5v5M20.5 11v2"/>)");
            t.add("camera.fill",
                R"(<path d="M8.5 4h7l1.5 2.5h3A1.5 1.5 0 0 1 21.5 8v10a1.5 1.5 0 0 1-1.5 1.5H4A1.5 1.5 0 0 1 2.5 18V8A1.5 1.5 0 0 1 4 6.5h3z" fill="#000"/>)");
            t.cut("camera.fill", R"(<circle cx="12" cy="13" r="3.6" fill="#000"/>)");
            t.add("lock.fill",
                "<rect " + f + R"( x="5" y="10.5" width="14" height="11" rx="2"/><path )" + s
                    + R"( d="M8 10.5V7.5a4 4 0 0 1 8 0v3"/>)");
        },
        { &MainWindowGlyphs::table() }, GlyphTable::Tint::fill);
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

} // namespace vantrel::AccountGlyphs
