#include "Vantrel/Chat/Widgets/ChatGlyphs.h"

#include "Vantrel/Support/Widgets/GlyphTable.h"

namespace vantrel::ChatGlyphs {

const GlyphTable &table()
{
    static const GlyphTable glyphs(
        QStringLiteral("chat"),
        [](GlyphTable::Builder &t) {
            const QByteArray &s = GlyphTable::outline();
            const QByteArray &f = GlyphTable::solid();
            t.add("arrow.up", "<path " + s + R"( d="M12 20V5M5.5 11.5 12 5l6.5 6.5"/>)");
            t.add("stop.fill", "<rect " + f + R"( x="6" y="6" width="12" height="12" rx="2"/>)");
            t.add("mic",
                "<rect " + s + R"( x="9" y="3" width="6" height="11" rx="3"/><path )" + s
                    + R"( d="M5.5 11a6.5 6.5 0 0 0 13 0M12 17.5V21"/>)");
            t.add("mic.fill",
                "<rect " + f + R"( x="9" y="3" width="6" height="11" rx="3"/><path )" + s
                    + R"( d="M5.5 11a6.5 6.5 0 0 0 13 0M12 17.5V21"/>)");
            t.add("plus", "<path " + s + R"( d="M12 5v14M5 12h14"/>)");
            t.add("doc", "<path " + s + R"( d="M7 3h7l5 5v13H7zM14 3v5h5"/>)");
            t.add("doc.text", "<path " + s + R"( d="M7 3h7l5 5v13H7zM14 3v5h5M10 12h6M10 15.5h6M10 19h4"/>)");
            t.add("doc.plaintext", "<path " + s + R"( d="M6 3h12v18H6zM9 8h6M9 12h6M9 16h4"/>)");
            t.add("doc.richtext", "<path " + s + R"( d="M7 3h7l5 5v13H7zM14 3v5h5M9.5 18l2.5-4 2 2.5 1.5-2 2 3.5"/>)");
            t.add("tablecells",
                "<rect " + s + R"( x="3" y="5" width="18" height="14" rx="2"/><path )" + s
                    + R"( d="M3 10h18M3 14.5h18M9 5v14M15 5v14"/>)");
            t.add("photo",
                "<rect " + s + R"( x="3" y="5" width="18" height="14" rx="2"/><circle )" + f
                    + R"( cx="8.5" cy="9.5" r="1.5"/><path )" + s + R"( d="M4 17l5-5 4 4 3-3 4 4"/>)");
            t.add("rectangle.on.rectangle",
                "<rect " + s + R"( x="7" y="7" width="14" height="11" rx="2"/><path )" + s
                    + R"( d="M17 7V5a2 2 0 0 0-2-2H5a2 2 0 0 0-2 2v7a2 2 0 0 0 2 2h2"/>)");
            t.add("camera.viewfinder",
                "<path " + s
                    + R"( d="M3 8V5a2 2 0 0 1 2-2h3M16 3h3a2 2 0 0 1 2 2v3M21 16v3a2 2 0 0 1-2 2h-3M8 21H5a2 2 0 0 1-2-2v-3"/><circle )"
                    + s + R"( cx="12" cy="12" r="3.5"/>)");
            t.add("doc.on.clipboard", "<path " + s + R"( d="M9 4H6v17h12V4h-3M9 3h6v3H9z"/>)");
            t.add("doc.on.doc",
                "<rect " + s + R"( x="8" y="8" width="12" height="13" rx="2"/><path )" + s
                    + R"( d="M16 8V5a2 2 0 0 0-2-2H6a2 2 0 0 0-2 2v9a2 2 0 0 0 2 2h2"/>)");
            t.add("speaker.wave.2",
                "<path " + f + R"( d="M4 9h4l5-4v14l-5-4H4z"/><path )" + s
                    + R"( d="M16 9a4 4 0 0 1 0 6M18.5 6.5a7.5 7.5 0 0 1 0 11"/>)");
            t.add("speaker.slash.fill",
                "<path " + f + R"( d="M4 9h4l5-4v14l-5-4H4z"/><path )" + s + R"( d="M3 3l18 18"/>)");
            t.add("xmark", "<path " + s + R"( d="M6 6l12 12M18 6 6 18"/>)");
            t.add("xmark.circle.fill",
                "<circle " + f
                    + R"( cx="12" cy="12" r="10"/><path fill="none" stroke="#fff" stroke-width="2.2" stroke-linecap="round" d="M8.5 8.5l7 7M15.5 8.5l-7 7"/>)");
            t.add("arrow.clockwise", "<path " + s + R"( d="M19 12a7 7 0 1 1-2.05-4.95M19 4v4.5h-4.5"/>)");
            t.add("wifi.slash",
                "<path " + s
                    + R"( d="M2.5 9a13.5 13.5 0 0 1 19 0M5.5 12.5a9 9 0 0 1 13 0M8.5 16a4.5 4.5 0 0 1 7 0M3 3l18 18"/><circle )"
                    + f + R"( cx="12" cy="19.5" r="1.3"/>)");
            t.add("clock.badge.exclamationmark",
                "<circle " + s + R"( cx="11" cy="12" r="8"/><path )" + s + R"( d="M11 8v4.5l3 2"/><circle )" + f
                    + R"( cx="19.5" cy="5" r="3.5"/>)");
            t.add("exclamationmark.triangle.fill",
                "<path " + f
                    + R"( d="M10.3 3.6a2 2 0 0 1 3.4 0l8 14A2 2 0 0 1 20 20.6H4a2 2 0 0 1-1.7-3z"/><path fill="none" stroke="#fff" stroke-width="2.2" stroke-linecap="round" d="M12 9v5M12 17.3v.1"/>)");
            t.add("bubble.left.and.bubble.right.fill",
                "<path " + f
                    + R"( d="M4 3h10a2 2 0 0 1 2 2v6a2 2 0 0 1-2 2H8l-4 3v-3a2 2 0 0 1-2-2V5a2 2 0 0 1 2-2z"/><path )"
                    + f
                    + R"( opacity="0.6" d="M18 8h2a2 2 0 0 1 2 2v6a2 2 0 0 1-2 2v3l-4-3h-5a2 2 0 0 1-2-2v-1h5a4 4 0 0 0 4-4z"/>)");
            t.add("sparkles",
                "<path " + f
                    + R"( d="M10 3l1.8 5.2L17 10l-5.2 1.8L10 17l-1.8-5.2L3 10l5.2-1.8zM18 14l.9 2.1L21 17l-2.1.9L18 20l-.9-2.1L15 17l2.1-.9zM18 2l.7 1.3L20 4l-1.3.7L18 6l-.7-1.3L16 4l1.3-.7z"/>)");
            t.add("chevron.down", "<path " + s + R"( d="M6 9l6 6 6-6"/>)");
            t.add("checkmark", "<path " + s + R"( d="M5 12.5l4.5 4.5L19 7"/>)");
            t.add("paperclip",
                "<path " + s
                    + R"( d="M20 11.5l-8.2 8.2a5 5 0 0 1-7.1-7.1l8.5-8.5a3.4 3.4 0 0 1 4.8 4.8l-8.4 8.4a1.7 1.7 0 0 1-2.4-2.4l7.6-7.6"/>)");
            t.add("lock.fill",
                "<rect " + f + R"( x="5" y="10" width="14" height="11" rx="2"/><path )" + s
                    + R"( d="M8 10V7a4 4 0 0 1 8 0v3"/>)");
            t.add("eye",
                "<path " + s + R"( d="M2 12s3.6-7 10-7 10 7 10 7-3.6 7-10 7S2 12 2 12z"/><circle )" + s
                    + R"( cx="12" cy="12" r="3"/>)");
            t.add("chevron.left.forwardslash.chevron.right",
                "<path " + s + R"( d="M8 7l-5 5 5 5M16 7l5 5-5 5M14 4l-4 16"/>)");
            t.add("arrow.up.right.square",
                "<rect " + s + R"( x="3" y="3" width="18" height="18" rx="3"/><path )" + s
                    + R"( d="M9 15l6-6M10 9h5v5"/>)");
            t.add("arrow.down.doc.fill",
                "<path " + f
                    + R"( d="M6 2h8l6 6v14H6z"/><path fill="none" stroke="#fff" stroke-width="2" stroke-linecap="round" stroke-linejoin="round" d="M13 10v8M9.5 14.5 13 18l3.5-3.5"/>)");
        },
        {}, GlyphTable::Tint::keepWhite);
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

QIcon icon(const QString &name, int size, const QColor &color, qreal devicePixelRatio)
{
    return table().icon(name, size, color, devicePixelRatio);
}

} // namespace vantrel::ChatGlyphs
