// Windows and dialogs on an X desktop whose panel keeps a strip of the screen (openbox and a
// docked tray host): once the window manager has framed and placed them, each lies inside the
// free area with its frame, whichever way the app opened, sized or moved it. Runs on a desktop of
// its own (X11TrayDesktop).

#include "Vantrel/Support/Widgets/AppControlsStyle.h"

#include "DesktopPlacement.h"
#include "EventLoopWaits.h"
#include "TestSupport.h"
#include "X11TrayDesktop.h"

#include <QApplication>
#include <QDialog>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace vantrel;
using namespace vantrel::test;

namespace WindowFitX11Tests {

// Waits until the window manager shows the window where the app has it and the app is done.
void waitUntilPlaced(QWidget *window)
{
    EXPECT_TRUE(waitUntil([window] { return placedOnDesktop(window); }, 10000))
        << describePlacement(window).toStdString();
    EXPECT_TRUE(settleEventLoop());
}

struct Opening
{
    const char *what;
    // Opens a window over `owner` (a shown, placed window) on a screen whose free area is `area`.
    std::function<std::unique_ptr<QWidget>(QWidget *owner, const QRect &area)> open;
};

const QList<Opening> &openings()
{
    static const QList<Opening> list {
        { "a dialog nearly as tall as the free area, opened over its window",
            [](QWidget *owner, const QRect &area) {
                auto dialog = std::make_unique<QDialog>(owner);
                dialog->setWindowTitle(QStringLiteral("New task"));
                dialog->setMinimumSize(600, area.height() - 2 * dialog->fontMetrics().height());
                dialog->open();
                return std::unique_ptr<QWidget>(std::move(dialog));
            } },
        { "a dialog made taller than the screen as soon as it is opened",
            [](QWidget *owner, const QRect &) {
                auto dialog = std::make_unique<QDialog>(owner);
                dialog->setWindowTitle(QStringLiteral("Edit task"));
                dialog->open();
                dialog->resize(600, dialog->screen()->geometry().height() + 200);
                return std::unique_ptr<QWidget>(std::move(dialog));
            } },
        { "a window placed over the panel before it is shown",
            [](QWidget *, const QRect &area) {
                auto window = std::make_unique<QWidget>();
                window->setWindowTitle(QStringLiteral("Settings"));
                window->resize(500, 300);
                window->move(area.right() - 300, 0);
                window->show();
                return window;
            } },
        { "a shown window moved by the app over the panel",
            [](QWidget *, const QRect &area) {
                auto window = std::make_unique<QWidget>();
                window->setWindowTitle(QStringLiteral("Vantrel"));
                window->resize(500, 300);
                window->show();
                waitUntilPlaced(window.get());
                window->move(area.right() - 300, 0);
                return window;
            } },
    };
    return list;
}

} // namespace WindowFitX11Tests

TEST(WindowFitX11Side, EachWindowLiesInsideTheFreeAreaWithItsFrame)
{
    if (!onTraySide())
        GTEST_SKIP() << "started by WindowFitX11.* on its own X server";
    AppControlsStyle::install();
    watchWindowRequests();
    QScreen *screen = QGuiApplication::primaryScreen();
    // The panel's strip is known once the window manager has read the panel's wishes.
    ASSERT_TRUE(waitUntil([screen] { return screen->availableGeometry().top() > 0; }, 10000))
        << "the panel keeps no strip";
    const QRect area = screen->availableGeometry();

    QWidget owner;
    owner.setWindowTitle(QStringLiteral("Settings"));
    owner.resize(760, 480);
    owner.show();
    WindowFitX11Tests::waitUntilPlaced(&owner);

    for (const WindowFitX11Tests::Opening &opening : WindowFitX11Tests::openings()) {
        SCOPED_TRACE(opening.what);
        const std::unique_ptr<QWidget> window = opening.open(&owner, area);
        WindowFitX11Tests::waitUntilPlaced(window.get());
        const QRect frame = frameOnDesktop(window.get());
        EXPECT_NE(frame, window->geometry()) << "not framed: " << describePlacement(window.get()).toStdString();
        EXPECT_TRUE(area.contains(frame)) << describePlacement(window.get()).toStdString() << " outside the free area "
                                          << area.x() << ',' << area.y() << ' ' << area.width() << 'x' << area.height();
    }

    // A size the app sets itself while the window is on its way stays: the fit made with a
    // guessed frame does not bring back the size the window had before (here a part shown by
    // itself, untitled, which the app's moves and resizes do not fit).
    SCOPED_TRACE("a window the app makes smaller before it shows");
    QWidget window;
    window.resize(600, screen->geometry().height() + 200);
    window.show();
    window.resize(400, 200);
    WindowFitX11Tests::waitUntilPlaced(&window);
    EXPECT_EQ(window.size(), QSize(400, 200)) << describePlacement(&window).toStdString();
    EXPECT_TRUE(area.contains(frameOnDesktop(&window))) << describePlacement(&window).toStdString();
}

TEST(WindowFitX11, EachWindowLiesInsideTheFreeAreaWithItsFrame)
{
    if (onTraySide())
        GTEST_SKIP() << "the desktop's side runs the other test";
    runOnTrayDesktop(QStringLiteral("WindowFitX11Side.EachWindowLiesInsideTheFreeAreaWithItsFrame"), true, true);
}
