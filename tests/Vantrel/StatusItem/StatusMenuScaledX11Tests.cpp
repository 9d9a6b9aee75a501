// The status menu on a 1366x768 laptop at 125 % (Xft.dpi 120), under panels whose strips Qt
// rounds to a free area in points that reaches a pixel past the screen's own: opened where a tray
// click opens it, tall enough to scroll, and grown by rows that arrive while it is open, the menu
// ends inside the free area in the screen's pixels. Runs on desktops of their own
// (X11TrayDesktop).

#include "../Support/DesktopPlacement.h"
#include "../Support/EventLoopWaits.h"
#include "../Support/X11TrayDesktop.h"
#include "StatusMenuRig.h"
#include "TestSupport.h"
#include "Vantrel/StatusItem/MenuRow.h"
#include "Vantrel/StatusItem/MenuSessionsInjector.h"
#include "Vantrel/Support/Widgets/AppControlsStyle.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

#include <cmath>

using namespace vantrel;
using namespace vantrel::test;

namespace StatusMenuScaledX11Tests {

std::string describe(const QRect &r)
{
    return std::to_string(r.width()) + "x" + std::to_string(r.height()) + " at " + std::to_string(r.x()) + ","
        + std::to_string(r.y());
}

// Opens the menu at `at` and waits until it shows where the app put it. Qt closes a popup when
// the app loses the keyboard: the window manager handing it back after the last opening may come
// late and close this one, which is then opened again.
bool popUp(QMenu *menu, const QPoint &at)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        waitUntil([] { return QGuiApplication::applicationState() != Qt::ApplicationActive; }, 2000);
        menu->popup(at);
        const bool settled = waitUntil([menu] { return !menu->isVisible() || placedOnDesktop(menu); }, 10000);
        if (settled && settleEventLoop() && menu->isVisible())
            return true;
    }
    return false;
}

} // namespace StatusMenuScaledX11Tests

TEST(StatusMenuScaledX11Side, TheTallMenuEndsInsideTheFreeAreaInPixels)
{
    if (!onTraySide())
        GTEST_SKIP() << "started by StatusMenuScaledX11.* on its own X server";
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    AppControlsStyle::install();
    watchWindowRequests();
    QScreen *screen = QGuiApplication::primaryScreen();
    const std::optional<QRect> freeArea = freeAreaBesideThePanel();
    ASSERT_TRUE(freeArea) << "the panel keeps no strip";
    ASSERT_NE(screen->devicePixelRatio(), std::floor(screen->devicePixelRatio())) << "not a fractional scale";
    const QRect area = *freeArea;

    StatusMenuRig rig(true, [](InjectorRig &services) {
        QList<SessionRow> rows;
        for (int i = 0; i < 24; ++i)
            rows << services.row(QStringLiteral("session-%1").arg(i), 60 * (i + 1));
        return rows;
    });
    QMenu *menu = rig.menu();
    // Where a click on a tray icon in the panel opens it, and where a tray below the panel's
    // strip would.
    const QPoint openings[] = { { area.right() - 4, area.top() / 2 }, { area.right() - 4, area.top() + 4 } };
    for (const QPoint &at : openings) {
        SCOPED_TRACE("opened at " + std::to_string(at.x()) + "," + std::to_string(at.y()));
        ASSERT_TRUE(StatusMenuScaledX11Tests::popUp(menu, at)) << describePlacement(menu).toStdString();
        ASSERT_FALSE(rig.tagged(MenuSessionsInjector::tag).isEmpty()) << "the sessions did not arrive";
        // More rows arrive while it is open (as the gateway's answers do): it grows to the free
        // area's edge.
        const int before = int(menu->actions().size());
        for (int i = 0; i < 3; ++i) {
            MenuRow row;
            row.kind = MenuRow::Kind::action;
            row.tag = MenuSessionsInjector::tag;
            row.title = QStringLiteral("Late row %1").arg(i);
            rig.controller->statusMenu().insertRow(before, row);
        }
        ASSERT_TRUE(waitUntil([&] { return placedOnDesktop(menu); }, 10000)) << describePlacement(menu).toStdString();
        EXPECT_TRUE(settleEventLoop());
        // Tall enough to reach the free area's edge, where the rounding shows.
        EXPECT_GE(menu->geometry().bottom(), area.bottom() - 1) << StatusMenuScaledX11Tests::describe(
            menu->geometry()) << " in the free area " << StatusMenuScaledX11Tests::describe(area);
        const QRect onServer = serverGeometry(menu), workArea = serverWorkArea();
        ASSERT_TRUE(onServer.isValid() && workArea.isValid());
        EXPECT_TRUE(workArea.contains(onServer))
            << "the menu " << StatusMenuScaledX11Tests::describe(onServer) << " outside the free area "
            << StatusMenuScaledX11Tests::describe(workArea) << " (screen pixels)";
        menu->hide();
        EXPECT_TRUE(settleEventLoop());
    }
}

TEST(StatusMenuScaledX11, TheTallMenuEndsInsideTheFreeAreaInPixels)
{
    if (onTraySide())
        GTEST_SKIP() << "the desktop's side runs the other test";
    // The desktop check's panel, and a taller one: Qt rounds the free area's top (26 pixels, 20.8
    // points) and height apart, and its last point ends on the screen's 769th pixel row.
    for (const int panel : { 24, 26 }) {
        SCOPED_TRACE("a panel of " + std::to_string(panel) + " pixels");
        ScaledDesktop desktop;
        desktop.screen = { 1366, 768 };
        desktop.xftDpi = 120;
        desktop.panelHeight = panel;
        runOnTrayDesktop(QStringLiteral("StatusMenuScaledX11Side.TheTallMenuEndsInsideTheFreeAreaInPixels"), desktop);
    }
}
