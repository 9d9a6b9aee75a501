// The app's style under a fractional display scale (125 %, 150 %), where it fits menus and
// windows to the screen's own pixels. Offscreen there is no X server to ask for them, though the
// platform answers as X11: a menu shows where Qt places it. Run at QT_SCALE_FACTOR=1.5 by the
// ctest entry VantrelTests.FractionalScale; elsewhere it skips.
#include "Vantrel/Support/Widgets/AppControlsStyle.h"

#include <QGuiApplication>
#include <QMenu>

#include <gtest/gtest.h>

#include <cmath>

using namespace vantrel;

TEST(FractionalScale, AMenuShowsWithoutAnXServerToAsk)
{
    const qreal ratio = qGuiApp->devicePixelRatio();
    if (ratio == std::floor(ratio))
        GTEST_SKIP() << "run at a fractional scale by VantrelTests.FractionalScale";
    AppControlsStyle::install();
    QMenu menu;
    menu.addAction(QStringLiteral("Open Chat"));
    menu.addAction(QStringLiteral("Settings…"));
    menu.popup(QPoint(20, 20));
    EXPECT_TRUE(menu.isVisible());
    EXPECT_EQ(menu.pos(), QPoint(20, 20));
    menu.hide();
}
