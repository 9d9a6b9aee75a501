// The main window on the screens and display scales users have: laptops at 100 % and 125 %
// (GNOME and Plasma write Xft.dpi 120, and Qt scales the whole interface by 1.25) and a full HD
// screen at 150 %, each with openbox and a panel that keeps its strip. The window as the
// controller opens it lies inside the free area with every button in reach, can be maximised,
// keeps the minimum size it has where that fits, and after a message sent from the home view the
// conversation's composer is in reach. Runs on desktops of its own (X11TrayDesktop).

#include "Vantrel/Chat/Widgets/ChatComposer.h"
#include "Vantrel/Chat/Widgets/VantrelChatView.h"
#include "Vantrel/MainWindow/Widgets/VantrelConversationView.h"
#include "Vantrel/MainWindow/Widgets/VantrelHomeView.h"
#include "Vantrel/Support/Widgets/AppControlsStyle.h"

#include "../Support/DesktopFit.h"
#include "../Support/DesktopPlacement.h"
#include "../Support/EventLoopWaits.h"
#include "../Support/X11TrayDesktop.h"
#include "MainWindowHarness.h"

#include <QPlainTextEdit>
#include <QScreen>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

using namespace vantrel;
using namespace vantrel::test;

namespace MainWindowScaledX11Tests {

std::string placement(QWidget *window)
{
    const QRect area = window->screen()->availableGeometry();
    return describePlacement(window).toStdString() + " in the free area " + std::to_string(area.width()) + "x"
        + std::to_string(area.height()) + " at " + std::to_string(area.x()) + "," + std::to_string(area.y())
        + ", scale " + std::to_string(window->devicePixelRatioF());
}

// A widget the user can see and reach: shown, not covered by its parents' edges, inside the
// window and the free area of the screen.
::testing::AssertionResult inReach(QWidget *widget)
{
    QWidget *window = widget->window();
    const QRect area = window->screen()->availableGeometry();
    const QRect onScreen(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    const QRect inWindow(widget->mapTo(window, QPoint(0, 0)), widget->size());
    if (!widget->isVisible() || widget->visibleRegion().isEmpty() || !window->rect().contains(inWindow)
        || !area.contains(onScreen))
        return ::testing::AssertionFailure()
            << widget->metaObject()->className() << " at " << onScreen.x() << "," << onScreen.y() << " "
            << onScreen.width() << "x" << onScreen.height() << (widget->isVisible() ? " shown" : " hidden")
            << ", window " << placement(window);
    return ::testing::AssertionSuccess();
}

} // namespace MainWindowScaledX11Tests

TEST(MainWindowScaledX11Side, FitsTheFreeAreaAndKeepsTheComposerInReach)
{
    using namespace MainWindowScaledX11Tests;
    if (!onTraySide())
        GTEST_SKIP() << "started by MainWindowScaledX11.* on its own X server";
    AppControlsStyle::install();
    watchWindowRequests();
    const std::optional<QRect> freeArea = freeAreaBesideThePanel();
    ASSERT_TRUE(freeArea) << "the panel keeps no strip";
    const QRect area = *freeArea;

    MainWindowHarness h;
    h.signIn();
    h.controller->show(std::nullopt, true);
    VantrelMainWindow *window = h.controller->mainWindow();
    ASSERT_NE(window, nullptr);
    waitUntilPlaced(window);
    EXPECT_TRUE(area.contains(frameOnDesktop(window))) << placement(window);
    EXPECT_EQ(describe(outsideScreen(window)), QString()) << placement(window);
    // The minimum is the window's own where the free area has room for it, else the free area.
    const QRect outer = frameOnDesktop(window), inner = window->geometry();
    const QSize room(area.width() - (outer.width() - inner.width()), area.height() - (outer.height() - inner.height()));
    const QSize minimum = window->minimumSize();
    EXPECT_TRUE(minimum.width() <= room.width() && minimum.height() <= room.height())
        << "minimum " << minimum.width() << "x" << minimum.height() << ", room " << room.width() << "x"
        << room.height();
    if (room.width() >= VantrelMainWindowController::minimumSize.width()
        && room.height() >= VantrelMainWindowController::minimumSize.height()) {
        EXPECT_EQ(minimum, VantrelMainWindowController::minimumSize);
    }
    EXPECT_LE(window->minimumSizeHint().height(), room.height()) << "the content asks for more than the screen has";

    // The next start restores the geometry the window had: inside the free area, where it was
    // (Qt's restore may pull a window that nearly fills the area towards its corner; the fit
    // with the real frame takes it back).
    const QRect shownAt = frameOnDesktop(window);
    window->close();
    h.makeController();
    h.controller->show(std::nullopt, true);
    window = h.controller->mainWindow();
    ASSERT_NE(window, nullptr);
    waitUntilPlaced(window);
    EXPECT_TRUE(area.contains(frameOnDesktop(window))) << placement(window);
    EXPECT_EQ(frameOnDesktop(window), shownAt) << placement(window);

    // Taken to the free area's top left corner, it comes back there: fitted before the window
    // manager framed it, with a guessed frame larger than the real one, it came back moved in
    // by the difference at each start.
    window->move(area.topLeft());
    waitUntilPlaced(window);
    const QRect corner = frameOnDesktop(window);
    window->close();
    h.makeController();
    h.controller->show(std::nullopt, true);
    window = h.controller->mainWindow();
    ASSERT_NE(window, nullptr);
    waitUntilPlaced(window);
    EXPECT_EQ(frameOnDesktop(window).topLeft(), corner.topLeft()) << placement(window);

    // A message sent from the home view: the conversation shows with its composer in reach.
    VantrelHomeView *home = h.controller->mainView()->homeView();
    ASSERT_NE(home, nullptr);
    EXPECT_TRUE(inReach(home->textArea()));
    EXPECT_TRUE(inReach(home->sendButton()));
    home->textArea()->setPlainText(QStringLiteral("What is on my calendar today?"));
    home->sendButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !h.model().showingHome(); }, 10000));
    EXPECT_TRUE(settleEventLoop());
    VantrelChatComposer *composer = h.conversation()->chatView()->composer();
    ASSERT_NE(composer, nullptr);
    EXPECT_TRUE(inReach(composer->textEdit()));
    EXPECT_TRUE(inReach(composer->sendButton()));
    EXPECT_EQ(describe(outsideScreen(window)), QString()) << placement(window);

    // Maximised, it fills the free area (a minimum larger than the area keeps it as it was).
    const QSize before = window->size();
    window->showMaximized();
    EXPECT_TRUE(
        waitUntil([&] { return window->windowState() & Qt::WindowMaximized && window->size() != before; }, 10000))
        << placement(window);
    waitUntilPlaced(window);
    // Its own area (Qt keeps the frame it had before: openbox drops the sides of a maximised one).
    EXPECT_TRUE(area.contains(window->geometry())) << placement(window);
    EXPECT_GE(window->width(), area.width() - 2) << placement(window);
}

namespace MainWindowScaledX11Tests {

struct Desktop
{
    const char *what;
    ScaledDesktop desktop;
};

const Desktop desktops[] = {
    { "a 1920x1080 screen at 100 %", { { 1920, 1080 }, 0 } },
    { "a 1366x768 laptop at 100 %", { { 1366, 768 }, 0 } },
    { "a 1366x768 laptop at 125 %", { { 1366, 768 }, 120 } },
    { "a 1280x800 laptop at 125 %", { { 1280, 800 }, 120 } },
    { "a 1920x1080 screen at 150 %", { { 1920, 1080 }, 144 } },
};

} // namespace MainWindowScaledX11Tests

TEST(MainWindowScaledX11, FitsTheFreeAreaAndKeepsTheComposerInReach)
{
    if (onTraySide())
        GTEST_SKIP() << "the desktop's side runs the other test";
    for (const MainWindowScaledX11Tests::Desktop &desktop : MainWindowScaledX11Tests::desktops) {
        SCOPED_TRACE(desktop.what);
        runOnTrayDesktop(
            QStringLiteral("MainWindowScaledX11Side.FitsTheFreeAreaAndKeepsTheComposerInReach"), desktop.desktop);
    }
}
