#include "Vantrel/StatusItem/CritterIconRenderer.h"

#include <gtest/gtest.h>

using namespace vantrel;
using R = CritterIconRenderer;

namespace {
const QColor kInk(20, 20, 20);

// Alpha of the pixel under a point given in bottom-left points.
int alphaAt(const QImage &image, double x, double y)
{
    const int px = int(x * 2);
    const int py = image.height() - 1 - int(y * 2);
    return qAlpha(image.pixel(px, py));
}

// Every pixel whose centre lies inside the rectangle (points) is opaque / clear.
void expectFilled(const QImage &image, const QRectF &points, int alpha, const char *what)
{
    for (double y = points.top() + 0.25; y < points.bottom(); y += 0.5)
        for (double x = points.left() + 0.25; x < points.right(); x += 0.5)
            EXPECT_EQ(alphaAt(image, x, y), alpha) << what << " at " << x << "," << y;
}

bool near(const QRectF &a, const QRectF &b)
{
    return qFuzzyCompare(a.x() + 1, b.x() + 1) && qFuzzyCompare(a.y() + 1, b.y() + 1)
        && qFuzzyCompare(a.width() + 1, b.width() + 1) && qFuzzyCompare(a.height() + 1, b.height() + 1);
}
} // namespace

TEST(CritterIconRendererTests, GeometryAtRest)
{
    const auto c = R::Canvas::forPixels(36, 36);
    EXPECT_DOUBLE_EQ(c.w, 18);
    EXPECT_DOUBLE_EQ(c.stepX, 0.5);
    EXPECT_DOUBLE_EQ(c.snapX(8.25), 8.5);
    EXPECT_DOUBLE_EQ(c.snapX(-0.04), 0);
    const auto g = R::geometry(c, 0, 1);
    EXPECT_TRUE(near(g.body, QRectF(2, 2, 14, 10.5)));
    EXPECT_DOUBLE_EQ(g.bodyCornerRadius, 2);
    EXPECT_TRUE(near(R::antennaStalk(c, g), QRectF(8.5, 12.5, 1.5, 4)));
    EXPECT_TRUE(near(R::antennaKnob(c, g), QRectF(7.5, 16, 3, 3)));
    EXPECT_TRUE(near(g.leftEar, QRectF(0.5, 5.5, 1.5, 3.5)));
    EXPECT_TRUE(near(g.rightEar, QRectF(16, 5.5, 1.5, 3.5)));
    EXPECT_DOUBLE_EQ(g.earCornerRadius, 0.5);
    EXPECT_TRUE(near(g.mouth, QRectF(6.5, 4.5, 5, 1)));
    EXPECT_DOUBLE_EQ(g.mouthCornerRadius, 0.5);
}

TEST(CritterIconRendererTests, EyesByBlink)
{
    const auto c = R::Canvas::forPixels(36, 36);
    const auto g = R::geometry(c, 0, 1);
    struct Case
    {
        double blink;
        QRectF left, right;
    };
    const Case cases[] = {
        { 0, { 3.5, 6.5, 3, 3 }, { 11.5, 6.5, 3, 3 } },
        { 0.5, { 3.5, 7, 3, 2 }, { 11.5, 7, 3, 2 } },
        { 1, { 3.5, 8, 3, 0 }, { 11.5, 8, 3, 0 } },
    };
    for (const auto &k : cases) {
        EXPECT_TRUE(near(R::eyeHole(c, g, g.leftEye, k.blink), k.left)) << k.blink;
        EXPECT_TRUE(near(R::eyeHole(c, g, g.rightEye, k.blink), k.right)) << k.blink;
    }
}

TEST(CritterIconRendererTests, EarsByScaleAndWiggle)
{
    const auto c = R::Canvas::forPixels(36, 36);
    const auto tall = R::geometry(c, 0, 1.9);
    EXPECT_TRUE(near(tall.leftEar, QRectF(0.5, 5.5, 1.5, 6.5)));
    const auto out = R::geometry(c, -1.2, 1);
    EXPECT_DOUBLE_EQ(out.leftEar.x(), 0);
    EXPECT_DOUBLE_EQ(out.rightEar.x(), 16.5);
    EXPECT_DOUBLE_EQ(R::antennaStalk(c, out).height(), 3);
    EXPECT_DOUBLE_EQ(R::antennaKnob(c, out).y(), 15);
    const auto in = R::geometry(c, 1.2, 1);
    EXPECT_DOUBLE_EQ(in.leftEar.x(), 0.5);
    EXPECT_DOUBLE_EQ(in.rightEar.x(), 16);
    EXPECT_DOUBLE_EQ(R::antennaStalk(c, in).height(), 4.5);
    EXPECT_DOUBLE_EQ(R::antennaKnob(c, in).y(), 16.5);
}

TEST(CritterIconRendererTests, SleepingLidsAndBadgeFigures)
{
    const auto c = R::Canvas::forPixels(36, 36);
    const auto g = R::geometry(c, 0, 1);
    EXPECT_TRUE(near(R::sleepingLid(c, g, g.leftEye), QRectF(4, 7.5, 2.5, 1)));
    EXPECT_TRUE(near(R::sleepingLid(c, g, g.rightEye), QRectF(12, 7.5, 2.5, 1)));
    EXPECT_DOUBLE_EQ(R::sleepingLidRadius(c, g), 0.5);

    using P = R::Badge::Prominence;
    const R::Badge primary { QStringLiteral("doc"), P::primary };
    EXPECT_TRUE(near(R::badgeRect(c, primary), QRectF(8, 0.5, 9.5, 9.5)));
    EXPECT_NEAR(R::badgeFillAlpha(primary), 0.6, 1e-9);
    EXPECT_NEAR(R::badgeStrokeAlpha(primary), 1.0, 1e-9);
    EXPECT_DOUBLE_EQ(R::badgeLineWidth(c), 1.5);
    EXPECT_NEAR(R::badgeGlyphPointSize(c, primary), 7.79, 1e-9);
    const R::Badge secondary { QStringLiteral("doc"), P::secondary };
    EXPECT_TRUE(near(R::badgeRect(c, secondary), QRectF(8.5, 0.5, 9, 9)));
    EXPECT_NEAR(R::badgeFillAlpha(secondary), 0.4992, 1e-9);
    EXPECT_NEAR(R::badgeStrokeAlpha(secondary), 0.9076, 1e-9);
    EXPECT_NEAR(R::badgeGlyphPointSize(c, secondary), 7.38, 1e-9);
    const R::Badge forced { QStringLiteral("doc"), P::overridden };
    EXPECT_TRUE(near(R::badgeRect(c, forced), QRectF(8.5, 0.5, 9, 9)));
    EXPECT_NEAR(R::badgeFillAlpha(forced), 0.564, 1e-9);
    EXPECT_NEAR(R::badgeStrokeAlpha(forced), 0.967, 1e-9);
}

TEST(CritterIconRendererTests, TinyBitmapHasNoDivisionByZero)
{
    const auto c = R::Canvas::forPixels(0, -3);
    EXPECT_DOUBLE_EQ(c.stepX, 18);
    EXPECT_DOUBLE_EQ(c.stepY, 18);
}

TEST(CritterIconRendererTests, AwakePixels)
{
    const QImage image = R::makeIcon(0, 0, 1, std::nullopt, kInk);
    ASSERT_EQ(image.size(), QSize(36, 36));
    EXPECT_DOUBLE_EQ(image.devicePixelRatio(), 2.0);
    // The body between the eyes and under the eyes is solid; the corners are clear.
    expectFilled(image, QRectF(7, 3, 4, 1), 255, "body");
    expectFilled(image, QRectF(2.5, 10, 13, 2), 255, "body top");
    expectFilled(image, QRectF(8.5, 12.5, 1.5, 3.5), 255, "stalk");
    expectFilled(image, QRectF(0.5, 6, 1.5, 2.5), 255, "left ear");
    expectFilled(image, QRectF(16, 6, 1.5, 2.5), 255, "right ear");
    // Eye and mouth holes are transparent.
    expectFilled(image, QRectF(4, 7, 2, 2), 0, "left eye");
    expectFilled(image, QRectF(12, 7, 2, 2), 0, "right eye");
    expectFilled(image, QRectF(7, 4.5, 4, 1), 0, "mouth");
    expectFilled(image, QRectF(0, 0, 18, 1.5), 0, "below body");
    expectFilled(image, QRectF(0, 13, 7, 5), 0, "top-left");
    EXPECT_EQ(alphaAt(image, 0.25, 2.25), 0);
    // One colour for every opaque pixel.
    const QColor sample = image.pixelColor(20, 30);
    EXPECT_EQ(sample.rgb(), kInk.rgb());
}

TEST(CritterIconRendererTests, ClosedEyesAndSleepingLids)
{
    const QImage closed = R::makeIcon(1, 0, 1, std::nullopt, kInk);
    expectFilled(closed, QRectF(3.5, 6.5, 3, 3), 255, "closed eye");
    const QImage sleeping = R::makeSleepingIcon(kInk);
    expectFilled(sleeping, QRectF(4.5, 7.5, 1.5, 1), 0, "lid");
    expectFilled(sleeping, QRectF(3.5, 8.5, 3, 1), 255, "above lid");
    expectFilled(sleeping, QRectF(3.5, 6.5, 3, 1), 255, "below lid");
    expectFilled(sleeping, QRectF(7, 4.5, 4, 1), 0, "mouth");
}

TEST(CritterIconRendererTests, TallEars)
{
    const QImage image = R::makeIcon(0, 0, 1.9, std::nullopt, kInk);
    expectFilled(image, QRectF(0.5, 6, 1.5, 5.5), 255, "tall ear");
    const QImage rest = R::makeIcon(0, 0, 1, std::nullopt, kInk);
    EXPECT_EQ(alphaAt(rest, 1.25, 10.25), 0);
}

TEST(CritterIconRendererTests, BadgeDiscRingAndGlyph)
{
    const R::Badge badge { QStringLiteral("gearshape.fill"), R::Badge::Prominence::primary };
    const QImage image = R::makeIcon(0, 0, 1, badge, kInk);
    // The ring just outside the disc is cleared out of the body (left of the disc, y 5).
    EXPECT_EQ(alphaAt(image, 7.25, 5.25), 0);
    // The outline is opaque, the disc inside it translucent, the glyph centre cut out.
    EXPECT_GE(alphaAt(image, 8.5, 5.25), 200);
    // An unknown glyph leaves the disc whole; a known one is cut out of it.
    const QImage plain
        = R::makeIcon(0, 0, 1, R::Badge { QStringLiteral("no.such.symbol"), R::Badge::Prominence::primary }, kInk);
    EXPECT_NEAR(alphaAt(plain, 12.75, 5.25), 153, 3);
    int cut = 0;
    for (double y = 3.25; y < 7.5; y += 0.5)
        for (double x = 10.75; x < 15; x += 0.5)
            cut += alphaAt(image, x, y) < alphaAt(plain, x, y) - 60 ? 1 : 0;
    EXPECT_GE(cut, 20);
    // Weaker prominence, fainter disc.
    const QImage weak
        = R::makeIcon(0, 0, 1, R::Badge { QStringLiteral("no.such.symbol"), R::Badge::Prominence::secondary }, kInk);
    EXPECT_NEAR(alphaAt(weak, 12.75, 5.25), 127, 3);
}
