// The panel's placement rules in their y-up form, and the one translation to Qt's frames.
#include "Vantrel/Canvas/CanvasPanelGeometry.h"

#include "Vantrel/Platform/UserDefaults.h"

#include <gtest/gtest.h>

using namespace vantrel;
using namespace vantrel::CanvasPanelGeometry;
using namespace Qt::StringLiterals;

TEST(CanvasPanelGeometry, firstShowGoesTopRight)
{
    const QRectF visible(0, 25, 1440, 875);
    const QRectF frame = constrainFrame(chooseFrame(std::nullopt, visible, QSizeF(520, 680), std::nullopt), visible);
    EXPECT_EQ(frame, QRectF(910, 210, 520, 680));
}

TEST(CanvasPanelGeometry, placementFieldsReplaceTheFrame)
{
    const QRectF visible(0, 25, 1440, 875);
    CanvasPlacement narrow;
    narrow.width = 100;
    const QRectF a = constrainFrame(chooseFrame(std::nullopt, visible, QSizeF(520, 680), narrow), visible);
    EXPECT_EQ(a.width(), 360);
    EXPECT_EQ(a.x(), 910);
    CanvasPlacement offscreen;
    offscreen.x = 1300.4;
    offscreen.y = 100.6;
    const QRectF b = constrainFrame(chooseFrame(std::nullopt, visible, QSizeF(520, 680), offscreen), visible);
    EXPECT_EQ(b, QRectF(920, 101, 520, 680));
}

TEST(CanvasPanelGeometry, clamping)
{
    EXPECT_EQ(constrainFrame(QRectF(5, 5, 3000, 3000), QRectF(0, 0, 1000, 800)), QRectF(0, 0, 1000, 800));
    EXPECT_EQ(constrainFrame(QRectF(5, 5, 500, 500), QRectF(0, 0, 300, 800)).width(), 300);
    EXPECT_EQ(constrainFrame(QRectF(-50.5, 7, 400, 400), QRectF()), QRectF(-50.5, 7, 400, 400));
    EXPECT_EQ(constrainFrame(QRectF(-2.5, 0, 400, 400), QRectF(-10, 0, 1000, 800)).x(), -3);
}

TEST(CanvasPanelGeometry, savedFramesOffScreenAreReplaced)
{
    const QRectF visible(0, 25, 1440, 875);
    const QRectF onScreen(100, 100, 600, 600);
    EXPECT_EQ(chooseFrame(onScreen, visible, QSizeF(520, 680), std::nullopt), onScreen);
    const QRectF gone(3000, 100, 600, 600);
    EXPECT_EQ(chooseFrame(gone, visible, QSizeF(520, 680), std::nullopt), QRectF(910, 210, 520, 680));
    // Only touching the 12-point margin is not enough.
    const QRectF edge(-594, 100, 600, 600);
    EXPECT_EQ(chooseFrame(edge, visible, QSizeF(520, 680), std::nullopt), QRectF(910, 210, 520, 680));
    EXPECT_EQ(chooseFrame(std::nullopt, std::nullopt, QSizeF(200, 700), std::nullopt), QRectF(0, 0, 360, 700));
}

TEST(CanvasPanelGeometry, savedFramesRoundTripAndBadOnesAreIgnored)
{
    UserDefaults defaults;
    storeRestoredFrame(defaults, QRectF(10, 20, 500, 600), u" agent:main "_s);
    EXPECT_EQ(loadRestoredFrame(defaults, u"agent:main"_s), QRectF(10, 20, 500, 600));
    EXPECT_TRUE(defaults.contains(u"vantrel.canvas.frame.agent_main"_s));
    using protocol::AnyCodable;
    const struct
    {
        AnyCodable value;
    } bad[] = {
        { AnyCodable(AnyCodable::Array { AnyCodable(1.0), AnyCodable(2.0), AnyCodable(400.0) }) },
        { AnyCodable(AnyCodable::Array { AnyCodable(1.0), AnyCodable(2.0), AnyCodable(300.0), AnyCodable(400.0) }) },
        { AnyCodable(AnyCodable::Array { AnyCodable(1.0), AnyCodable("2"), AnyCodable(400.0), AnyCodable(400.0) }) },
        { AnyCodable("frame") },
    };
    for (const auto &c : bad) {
        defaults.set(u"vantrel.canvas.frame.s"_s, c.value);
        EXPECT_FALSE(loadRestoredFrame(defaults, u"s"_s));
    }
    defaults.set(u"vantrel.canvas.frame.s"_s,
        AnyCodable(AnyCodable::Array { AnyCodable(1), AnyCodable(2), AnyCodable(400), AnyCodable(500) }));
    EXPECT_EQ(loadRestoredFrame(defaults, u"s"_s), QRectF(1, 2, 400, 500));
}

TEST(CanvasPanelGeometry, yUpTranslation)
{
    const YUpSpace space { 900 };
    // A Qt frame at the top of the screen lies high in y-up terms.
    EXPECT_EQ(space.fromQt(QRectF(910, 10, 520, 680)), QRectF(910, 210, 520, 680));
    EXPECT_EQ(space.toQt(QRectF(910, 210, 520, 680)), QRectF(910, 10, 520, 680));
    // The top-right default, translated: 10 below the available area's top (Qt's y of 25).
    const QRectF visibleQt(0, 25, 1440, 875);
    const QRectF frameUp
        = constrainFrame(topRightFrame(QSizeF(520, 680), 10, space.fromQt(visibleQt)), space.fromQt(visibleQt));
    EXPECT_EQ(space.toQt(frameUp), QRectF(910, 35, 520, 680));
}

TEST(CanvasPanelGeometry, anchorsChooseScreensAndTheGripKeepsTheTopLeft)
{
    const QList<QRectF> screens { QRectF(0, 0, 1000, 800), QRectF(1000, 0, 1000, 800) };
    EXPECT_EQ(screenForAnchor(QRectF(1500, 10, 1, 1), screens), 1);
    EXPECT_EQ(screenForAnchor(QRectF(990, 10, 40, 10), screens), 0);
    EXPECT_FALSE(screenForAnchor(QRectF(5000, 10, 1, 1), screens));
    EXPECT_FALSE(screenForAnchor(std::nullopt, screens));
    const QRectF start(100, 100, 500, 500); // top at 600 (y-up)
    const QRectF wider = resizedFromGrip(start, 40, -30, std::nullopt);
    EXPECT_EQ(wider, QRectF(100, 70, 540, 530));
    const QRectF tooNarrow = resizedFromGrip(start, -400, 0, std::nullopt);
    EXPECT_EQ(tooNarrow.width(), 360);
    EXPECT_EQ(tooNarrow.x(), 100);
    EXPECT_EQ(tooNarrow.y() + tooNarrow.height(), 600);
}
