// The backdrop's geometry as a function of size and time, and what a painted frame shows.
#include "Vantrel/MainWindow/VantrelTheme.h"
#include "Vantrel/Onboarding/GradientDotsBackground.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

using namespace vantrel;

TEST(GradientDotsBackground, GlowsMoveWithTime)
{
    GradientDotsBackground background;
    const QSizeF size(630, 830);
    for (double time : { 0.0, 30.0, 600.0 }) {
        const auto glows = background.glows(size, time);
        ASSERT_EQ(glows.size(), 5);
        EXPECT_NEAR(glows[0].centre.x(), 630 * 0.85, 1e-6) << time;
        EXPECT_NEAR(glows[0].centre.y(), 830 * 0.5, 1e-6) << time;
        EXPECT_NEAR(glows[0].diameter, 630 * 0.7, 1e-9);
    }
    EXPECT_NEAR(background.glows(size, 0)[3].colour.alphaF(), 0.7, 1e-3);
    // Wrapping: horizontal positions continue, vertical ones jump.
    const auto before = background.glows(size, 29.9999);
    const auto after = background.glows(size, 30.0);
    EXPECT_NEAR(before[1].centre.x(), after[1].centre.x(), 0.1);
    EXPECT_GT(std::abs(before[1].centre.y() - after[1].centre.y()), 1.0);
}

TEST(GradientDotsBackground, StaggeredGrid)
{
    GradientDotsBackground background;
    const auto grid = background.grid(QSizeF(630, 830));
    EXPECT_EQ(grid.columns, 47);
    EXPECT_EQ(grid.rows, 36);
    EXPECT_EQ(background.grid(QSizeF(10, 10)).columns, 2);
    EXPECT_EQ(background.dotCentre(0, 1), QPointF(14, 0));
    EXPECT_NEAR(background.dotCentre(1, 0).x(), 7, 1e-9);
    EXPECT_NEAR(background.dotCentre(1, 0).y(), 14 * 1.732, 1e-9);
    EXPECT_NEAR(background.hueRotation(2.5), 90, 1e-9);
    EXPECT_NEAR(background.hueRotation(12.5), 90, 1e-9);
}

TEST(GradientDotsBackground, OnlyTheDotsShowColour)
{
    GradientDotsBackground background;
    const QSize size(630, 830);
    QImage frame(size * 2, QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(2);
    {
        QPainter painter(&frame);
        background.paint(painter, QSizeF(size), 0, 0);
    }
    const QRgb surface = VantrelTheme::bgPrimary().rgb();
    // Between dots: the surface. At a dot near glow 1's centre: colour.
    EXPECT_EQ(frame.pixel(2 * 7 + 2 * 3, 2 * 3), surface);
    const QPointF dot = background.dotCentre(17, 38); // close to (0.85 w, 0.5 h)
    const QColor seen = frame.pixelColor(int(dot.x() * 2), int(dot.y() * 2));
    EXPECT_GT(seen.blue(), seen.red() + 20) << seen.name().toStdString();
    const QColor expected = background.colourAt(QSizeF(size), 0, 0, dot);
    EXPECT_NEAR(seen.blue(), expected.blue(), 24);
}
