#include "VoiceSettingsGlyphs.h"

#include "Vantrel/Support/Widgets/GlyphTable.h"
#include "Vantrel/Support/Widgets/SettingsGlyphs.h"

namespace vantrel::VoiceSettingsGlyphs {

const GlyphTable &table()
{
    static const GlyphTable glyphs(
        QStringLiteral("voice settings"),
        [](GlyphTable::Builder &t) {
            // The white parts are holes in the filled shapes.
            const auto add = [&t](const char *name, const QByteArray &body) {
                t.add(name, body);
                if (body.contains("white")) {
                    QByteArray holes = body;
                    t.cut(name,
                        holes.replace("fill=\"black\"", "fill=\"none\"")
                            .replace("stroke=\"white\"", "stroke=\"black\"")
                            .replace("fill=\"white\"", "fill=\"black\""));
                }
            };
            add("ear.and.waveform",
                R"(<path d="M6 10a5 5 0 0 1 10 0c0 3-3 4-3 7a3 3 0 0 1-5 1" fill="none" stroke="black" stroke-width="2" stroke-linecap="round"/><path d="M9 10a2 2 0 0 1 4 0" fill="none" stroke="black" stroke-width="2" stroke-linecap="round"/><path d="M19 8v8M22 10v4" stroke="black" stroke-width="2" stroke-linecap="round"/>)");
            add("exclamationmark.triangle.fill",
                R"(<path d="M12 2.5 22.5 21h-21z" fill="black"/><path d="M12 9v6" stroke="white" stroke-width="2.2" stroke-linecap="round"/><circle cx="12" cy="18" r="1.3" fill="white"/>)");
            add("play.circle",
                R"(<circle cx="12" cy="12" r="9.5" fill="none" stroke="black" stroke-width="2"/><path d="M10 8v8l6-4z" fill="black"/>)");
            add("stop.circle.fill",
                R"(<circle cx="12" cy="12" r="10.5" fill="black"/><rect x="8.5" y="8.5" width="7" height="7" rx="1" fill="white"/>)");
            add("trash",
                R"(<path d="M4 6.5h16M9.5 6.5V4.5h5v2M6.5 6.5l1 13h9l1-13M10.5 10v6.5M13.5 10v6.5" fill="none" stroke="black" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"/>)");
            add("plus", R"(<path d="M12 5v14M5 12h14" stroke="black" stroke-width="2.2" stroke-linecap="round"/>)");
            add("chevron.down",
                R"(<path d="M6 9l6 6 6-6" fill="none" stroke="black" stroke-width="2.2" stroke-linecap="round" stroke-linejoin="round"/>)");
        },
        { &SettingsGlyphs::table() }, GlyphTable::Tint::fill);
    return glyphs;
}

QPixmap pixmap(const QString &name, int size, const QColor &color, qreal devicePixelRatio)
{
    return table().pixmap(name, size, color, devicePixelRatio);
}

} // namespace vantrel::VoiceSettingsGlyphs
