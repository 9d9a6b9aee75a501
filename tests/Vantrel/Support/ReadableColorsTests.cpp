// Readable colours: an ink or a fill moves only as far as the contrast asked for needs, keeps
// its look where it reads already, and a desktop's palette comes out with its placeholder,
// link and selection colours readable on the surfaces they are drawn on.

#include "Vantrel/MainWindow/VantrelTheme.h"
#include "Vantrel/Support/ReadableColors.h"

#include <gtest/gtest.h>

#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

#include <memory>

using namespace vantrel;

namespace ReadableColorsTests {

// A bare X session's palette (Fusion's) and a dark one as qt6ct's "darker" scheme hands it over.
QPalette lightDesktop()
{
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    return fusion->standardPalette();
}

QPalette darkDesktop()
{
    QPalette p;
    const QColor window(0x2e, 0x2f, 0x30), base(0x1f, 0x20, 0x21), text(0xe8, 0xe8, 0xe8);
    for (auto role : { QPalette::Window, QPalette::Button, QPalette::AlternateBase })
        p.setColor(role, window);
    p.setColor(QPalette::Base, base);
    for (auto role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText })
        p.setColor(role, text);
    // The desktop's pure blue links and a light blue selection under white text.
    p.setColor(QPalette::Link, QColor(0, 0, 255));
    p.setColor(QPalette::LinkVisited, QColor(0x80, 0, 0x80));
    p.setColor(QPalette::Highlight, QColor(0x6c, 0xb4, 0xee));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::PlaceholderText, QColor(0x3a, 0x3b, 0x3c));
    return p;
}

} // namespace ReadableColorsTests

TEST(ReadableColors, ContrastIsTheRatioOfLuminances)
{
    EXPECT_NEAR(ReadableColors::contrast(Qt::black, Qt::white), 21.0, 1e-6);
    EXPECT_NEAR(ReadableColors::contrast(Qt::white, Qt::white), 1.0, 1e-6);
    // The chat's default user colour under white text: the case that started it.
    EXPECT_NEAR(ReadableColors::contrast(QColor(88, 166, 222), Qt::white), 2.6, 0.3);
    EXPECT_EQ(ReadableColors::over(QColor(0, 0, 0, 0), QColor(10, 20, 30)), QColor(10, 20, 30));
}

TEST(ReadableColors, AnInkMovesOnlyAsFarAsItsBackgroundNeeds)
{
    const struct
    {
        const char *what;
        QColor ink;
        QColor background;
        double ratio;
    } cases[] = {
        { "black on white reads already", Qt::black, Qt::white, 4.5 },
        { "a secondary grey on white", QColor(0, 0, 0, 90), Qt::white, 4.5 },
        { "a secondary grey on near-black", QColor(255, 255, 255, 70), QColor(0x1e, 0x1e, 0x20), 4.5 },
        { "pure blue link on a dark pane", QColor(0, 0, 255), QColor(0x2e, 0x2f, 0x30), 4.5 },
        { "orange on a light card", QColor(0xe0, 0x7a, 0x00), QColor(0xee, 0xee, 0xee), 4.5 },
        { "a glyph on a dark pane", QColor(0x50, 0x50, 0x50), QColor(0x24, 0x24, 0x24), 3.0 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QColor drawn = ReadableColors::over(c.ink, c.background);
        const QColor fixed = ReadableColors::onBackground(c.ink, c.background, c.ratio);
        EXPECT_GE(ReadableColors::contrast(fixed, c.background), c.ratio);
        if (ReadableColors::contrast(drawn, c.background) >= c.ratio + 0.1) {
            EXPECT_EQ(fixed, drawn) << "unchanged where it reads";
        }
        EXPECT_EQ(fixed.alpha(), 255) << "as drawn, opaque";
    }
}

TEST(ReadableColors, OneInkReadsOnEverySurfaceOfAPalette)
{
    for (const QPalette &palette :
        { ReadableColorsTests::lightDesktop(), ReadableColorsTests::darkDesktop(), VantrelTheme::palette() }) {
        QColor faded = palette.color(QPalette::WindowText);
        faded.setAlphaF(0.4f);
        const QColor ink = ReadableColors::onPalette(faded, palette);
        for (const QColor &surface :
            { palette.color(QPalette::Window), palette.color(QPalette::Base), ReadableColors::cardShade(palette) })
            EXPECT_GE(ReadableColors::contrast(ink, surface), ReadableColors::textRatio)
                << surface.name().toStdString();
    }
}

// White text on the user's bubble and on a filled button: the fill deepens, the text stays.
TEST(ReadableColors, AFillDeepensUnderLightTextAndLightensUnderDark)
{
    const QColor bubble = ReadableColors::fillUnder(QColor(88, 166, 222), Qt::white);
    EXPECT_GE(ReadableColors::contrast(bubble, Qt::white), ReadableColors::textRatio);
    EXPECT_LT(ReadableColors::contrast(bubble, Qt::white), ReadableColors::textRatio + 0.6) << "no darker than needed";
    EXPECT_GT(bubble.blue(), bubble.red()) << "still blue";
    const QColor underBlack = ReadableColors::fillUnder(QColor(0x30, 0x30, 0x60), Qt::black);
    EXPECT_GE(ReadableColors::contrast(underBlack, Qt::black), ReadableColors::textRatio);
    EXPECT_EQ(ReadableColors::fillUnder(QColor(0, 0, 0x80), Qt::white), QColor(0, 0, 0x80)) << "reads already";
}

TEST(ReadableColors, ADesktopPaletteIsMadeReadableWhereItFallsShort)
{
    for (const QPalette &desktop : { ReadableColorsTests::lightDesktop(), ReadableColorsTests::darkDesktop() }) {
        QPalette palette = desktop;
        ReadableColors::makeReadable(palette);
        for (QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive }) {
            for (QPalette::ColorRole role : { QPalette::PlaceholderText, QPalette::Link, QPalette::LinkVisited }) {
                for (QPalette::ColorRole surface : { QPalette::Window, QPalette::Base, QPalette::AlternateBase })
                    EXPECT_GE(ReadableColors::contrast(palette.color(group, role), palette.color(group, surface)),
                        ReadableColors::textRatio)
                        << int(group) << " " << int(role) << " on " << int(surface);
            }
            EXPECT_GE(ReadableColors::contrast(
                          palette.color(group, QPalette::HighlightedText), palette.color(group, QPalette::Highlight)),
                ReadableColors::textRatio);
        }
        // Disabled text stays dim on purpose, and the text itself is the desktop's.
        EXPECT_EQ(palette.color(QPalette::Disabled, QPalette::Link), desktop.color(QPalette::Disabled, QPalette::Link));
        EXPECT_EQ(palette.color(QPalette::WindowText), desktop.color(QPalette::WindowText));
        EXPECT_EQ(palette.color(QPalette::Window), desktop.color(QPalette::Window));
    }
}

// qt6ct's colour schemes as they are shipped: "airy" pairs its white window with dark grey
// alternate rows and a half-transparent black placeholder, "dusk" is a mid-grey window under
// black text, "waves" a dark blue one under grey text. Each keeps a placeholder that reads on its
// window and fields, and reads as light or dark by its text.
TEST(ReadableColors, TheShippedSchemesOfQt6ctKeepTheirSecondaryTextReadable)
{
    struct Scheme
    {
        const char *name;
        QColor window, windowText, base, alternateBase, placeholder;
        bool dark;
    };
    const Scheme schemes[] = {
        { "airy", QColor(0xff, 0xff, 0xff), QColor(0, 0, 0), QColor(0xc8, 0xc8, 0xc8), QColor(0x5c, 0x5b, 0x5a),
            QColor(0, 0, 0, 0x80), false },
        { "dusk", QColor(0x7f, 0x7f, 0x7f), QColor(0, 0, 0), QColor(0x7f, 0x7f, 0x7f), QColor(0x7f, 0x7f, 0x7f),
            QColor(0, 0, 0, 0x80), false },
        { "waves", QColor(0x01, 0x0b, 0x2c), QColor(0xb0, 0xb0, 0xb0), QColor(0x01, 0x0b, 0x2c),
            QColor(0x5c, 0x5b, 0x5a), QColor(0xb0, 0xb0, 0xb0, 0x80), true },
    };
    for (const Scheme &scheme : schemes) {
        SCOPED_TRACE(scheme.name);
        QPalette p;
        p.setColor(QPalette::Window, scheme.window);
        p.setColor(QPalette::WindowText, scheme.windowText);
        p.setColor(QPalette::Base, scheme.base);
        p.setColor(QPalette::AlternateBase, scheme.alternateBase);
        p.setColor(QPalette::PlaceholderText, scheme.placeholder);
        EXPECT_EQ(ReadableColors::isDark(p), scheme.dark);
        ReadableColors::makeReadable(p);
        for (const QColor &surface : { scheme.window, scheme.base, ReadableColors::cardShade(p) }) {
            EXPECT_GE(ReadableColors::contrast(p.color(QPalette::PlaceholderText), surface), 4.5)
                << p.color(QPalette::PlaceholderText).name().toStdString() << " on " << surface.name().toStdString();
            EXPECT_GE(ReadableColors::contrast(ReadableColors::faded(p, 0.6), surface), 4.5)
                << ReadableColors::faded(p, 0.6).name().toStdString() << " on " << surface.name().toStdString();
        }
    }
}
