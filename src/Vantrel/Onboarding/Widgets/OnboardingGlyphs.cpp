#include "Vantrel/Onboarding/Widgets/OnboardingGlyphs.h"

#include "Vantrel/MainWindow/Widgets/MainWindowGlyphs.h"
#include "Vantrel/Support/Widgets/GlyphTable.h"

namespace vantrel::OnboardingGlyphs {

const GlyphTable &table()
{
    static const GlyphTable glyphs(
        QStringLiteral("onboarding"),
        [](GlyphTable::Builder &t) {
            const QByteArray &s = GlyphTable::outline();
            const QByteArray &f = GlyphTable::solid();
            t.add("bolt.fill", "<path " + f + R"( d="M13.5 2 4.5 13.5H11L10 22l9-11.5h-6.5z"/>)");
            t.add("arrow.clockwise", "<path " + s + R"( d="M19.5 12a7.5 7.5 0 1 1-2.2-5.3M20 3.5V8h-4.5"/>)");
            t.add("desktopcomputer",
                "<rect " + s + R"( x="2.5" y="3.5" width="19" height="13" rx="2"/><path )" + s
                    + R"( d="M9 20.5h6M12 16.5v4"/>)");
            t.add("lock.shield.fill",
                "<path " + f
                    + R"( fill-rule="evenodd" d="M12 2 4 5v6c0 5 3.4 9.4 8 11 4.6-1.6 8-6 8-11V5zm-2.5 8V9a2.5 2.5 0 0 1 5 0v1h.5a1 1 0 0 1 1 1v4a1 1 0 0 1-1 1H9a1 1 0 0 1-1-1v-4a1 1 0 0 1 1-1zm1.5 0h2V9a1 1 0 0 0-2 0z"/>)");
            t.add("chevron.left", "<path " + s + R"( d="M15 5l-7 7 7 7"/>)");
            t.add("circle", "<circle " + s + R"( cx="12" cy="12" r="8.5"/>)");
            t.add("largecircle.fill.circle",
                "<circle " + s + R"( cx="12" cy="12" r="8.5"/><circle )" + f + R"( cx="12" cy="12" r="4.5"/>)");
            t.add("checkmark", "<path " + s + R"( d="M5 12.5l4.5 4.5L19 7.5"/>)");
        },
        { &MainWindowGlyphs::table() }, GlyphTable::Tint::fill);
    return glyphs;
}

QPixmap pixmap(const QString &name, int size, const QColor &color, qreal devicePixelRatio)
{
    return table().pixmap(name, size, color, devicePixelRatio);
}

} // namespace vantrel::OnboardingGlyphs
