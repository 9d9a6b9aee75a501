// Texts the chat views, Home and onboarding fix in pixels grow with a larger desktop font and
// never shrink below their size: under a 14 point desktop font they kept their small sizes.
#include "Vantrel/Chat/Widgets/ChatWidgetSupport.h"
#include "Vantrel/Onboarding/Widgets/OnboardingChrome.h"
#include "Vantrel/Support/TextScale.h"

#include <QApplication>
#include <QFontInfo>

#include <gtest/gtest.h>

using namespace vantrel;

TEST(TextScale, FixedSizesGrowWithALargerDesktopFont)
{
    const QFont desktop = QApplication::font();
    const struct
    {
        double points;
        double atLeast;
        double atMost;
    } cases[] = {
        // Qt's own default and a 10 point font: the sizes as made.
        { 9, 1.0, 1.0 },
        { 10, 1.0, 1.05 },
        // A 14 point font (18.7 pixels): about 1.4 times.
        { 14, 1.35, 1.5 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.points);
        QFont font = desktop;
        font.setPointSizeF(c.points);
        QApplication::setFont(font);
        EXPECT_GE(TextScale::factor(), c.atLeast);
        EXPECT_LE(TextScale::factor(), c.atMost);
        // Home's quick actions and the chat's text (13 pixels as made).
        EXPECT_GE(ChatText::pixelFont(13).pixelSize(), int(13 * c.atLeast));
        // Onboarding's body text and its captions (13 and 10 pixels as made).
        EXPECT_GE(OnboardingChrome::font("body").pixelSize(), int(13 * c.atLeast));
        EXPECT_GE(OnboardingChrome::font("caption").pixelSize(), int(10 * c.atLeast));
    }
    QApplication::setFont(desktop);
}
