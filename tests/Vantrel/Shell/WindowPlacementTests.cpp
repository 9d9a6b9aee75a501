#include "Vantrel/Shell/WindowPlacement.h"

#include <gtest/gtest.h>

using namespace vantrel;

TEST(WindowPlacement, CentredAndTopRightFramesFitTheArea)
{
    const QRect area(100, 50, 1000, 800);
    EXPECT_EQ(WindowPlacement::centeredFrame(QSize(400, 300), area), QRect(400, 300, 400, 300));
    // Larger than the area: the area's size at its origin.
    EXPECT_EQ(WindowPlacement::centeredFrame(QSize(2000, 900), area), area);
    EXPECT_EQ(WindowPlacement::centeredFrame(QSize(10, 10), QRect()), QRect(0, 0, 10, 10));
    EXPECT_EQ(WindowPlacement::topRightFrame(QSize(360, 100), 8, area), QRect(100 + 1000 - 360 - 8, 58, 360, 100));
    EXPECT_EQ(WindowPlacement::topRightFrame(QSize(10, 10), 8, QRect()), QRect(0, 0, 10, 10));
}

TEST(WindowPlacement, FramesOnlyInTheOuterBandAreUnreachable)
{
    const QList<QRect> screens = { QRect(0, 0, 1000, 800) };
    EXPECT_TRUE(WindowPlacement::isReachable(QRect(-300, 100, 320, 200), screens)); // 20 px inside
    EXPECT_FALSE(WindowPlacement::isReachable(QRect(-300, 100, 310, 200), screens)); // only the band
    EXPECT_FALSE(WindowPlacement::isReachable(QRect(2000, 2000, 100, 100), screens));
    EXPECT_FALSE(WindowPlacement::isReachable(QRect(0, 0, 100, 100), {}));
}
