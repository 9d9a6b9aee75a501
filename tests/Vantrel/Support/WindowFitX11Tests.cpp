// Windows and dialogs on an X desktop whose panel keeps a strip of the screen (openbox and a
// docked tray host): once the window manager has framed and placed them, each lies inside the
// free area with its frame, whichever way the app opened, sized or moved it, and an answer of the
// window manager's that arrives after the app's next request leaves the window where the fit put
// it. Runs on desktops of its own (X11TrayDesktop).

#include "Vantrel/Support/Widgets/AppControlsStyle.h"

#include "DesktopPlacement.h"
#include "EventLoopWaits.h"
#include "TestSupport.h"
#include "X11TrayDesktop.h"

#include <QApplication>
#include <QDialog>
#include <QResizeEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>

using namespace vantrel;
using namespace vantrel::test;

namespace WindowFitX11Tests {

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
    const std::optional<QRect> freeArea = freeAreaBesideThePanel();
    ASSERT_TRUE(freeArea) << "the panel keeps no strip";
    const QRect area = *freeArea;

    QWidget owner;
    owner.setWindowTitle(QStringLiteral("Settings"));
    owner.resize(760, 480);
    owner.show();
    waitUntilPlaced(&owner);

    for (const WindowFitX11Tests::Opening &opening : WindowFitX11Tests::openings()) {
        SCOPED_TRACE(opening.what);
        const std::unique_ptr<QWidget> window = opening.open(&owner, area);
        waitUntilPlaced(window.get());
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
    waitUntilPlaced(&window);
    EXPECT_EQ(window.size(), QSize(400, 200)) << describePlacement(&window).toStdString();
    EXPECT_TRUE(area.contains(frameOnDesktop(&window))) << describePlacement(&window).toStdString();
}

TEST(WindowFitX11, EachWindowLiesInsideTheFreeAreaWithItsFrame)
{
    if (onTraySide())
        GTEST_SKIP() << "the desktop's side runs the other test";
    runOnTrayDesktop(QStringLiteral("WindowFitX11Side.EachWindowLiesInsideTheFreeAreaWithItsFrame"), true, true);
}

namespace WindowFitX11Tests {

// A window that notes, as the window manager's late answer reaches it (known by its height), the
// geometry the window system was then asked for and the widget's own, once the fit has taken the
// answer in (the app's style sees the event before the window does).
class LateAnswerWindow : public QWidget
{
public:
    int answerHeight = -1;
    std::optional<QRect> askedOnAnswer;
    std::optional<QRect> ownOnAnswer;

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        if (event->spontaneous() && !askedOnAnswer && std::abs(event->size().height() - answerHeight) <= 1) {
            askedOnAnswer = windowHandle()->geometry();
            ownOnAnswer = geometry();
        }
        QWidget::resizeEvent(event);
    }
};

std::string rectText(const QRect &r)
{
    return std::to_string(r.x()) + ',' + std::to_string(r.y()) + ' ' + std::to_string(r.width()) + 'x'
        + std::to_string(r.height());
}

} // namespace WindowFitX11Tests

TEST(WindowFitLateAnswerX11Side, AWindowManagersLateAnswerLeavesTheWindowWhereTheFitPutIt)
{
    using namespace WindowFitX11Tests;
    if (!onTraySide())
        GTEST_SKIP() << "started by WindowFitLateAnswerX11.* on its own X server";
    AppControlsStyle::install();
    watchWindowRequests();
    QScreen *screen = QGuiApplication::primaryScreen();
    const std::optional<QRect> freeArea = freeAreaBesideThePanel();
    ASSERT_TRUE(freeArea) << "the panel keeps no strip";
    const QRect area = *freeArea;

    // Low on the screen: as tall as the free area there, it would reach below it.
    LateAnswerWindow window;
    window.setWindowTitle(QStringLiteral("Vantrel"));
    window.resize(600, 300);
    window.move(area.left() + 40, area.bottom() - 400);
    window.show();
    waitUntilPlaced(&window);
    const QRect placed = window.geometry();
    const QRect placedPixels = serverGeometry(&window);
    ASSERT_FALSE(placedPixels.isEmpty());

    // The window manager is done with the window once it has given it the keyboard: paused in
    // the middle of its work, it could hold the whole server.
    ASSERT_TRUE(waitUntil([&window] { return window.isActiveWindow(); }, 10000)) << "never given the keyboard";
    ASSERT_TRUE(settleEventLoop());

    // The window manager answers late from here on. The app makes the window taller than the
    // screen: the fit makes it as tall as the free area and moves it up.
    WindowManagerPause pause;
    ASSERT_TRUE(pause.paused()) << "no window manager to pause";
    window.resize(600, screen->geometry().height() + 200);
    const QRect fitted = window.geometry();
    ASSERT_LT(fitted.top(), placed.top()) << rectText(fitted) << " from " << rectText(placed);
    ASSERT_LE(fitted.height(), area.height());

    // Then the window manager's answer to the first of these requests comes: taller than the
    // screen, at the place the window had (the app reads an answer to a resize before the window
    // manager has moved the window for the next request). Qt had the window there already, so it
    // tells the widget only of the size, and the fit makes the window as tall as the free area
    // once more.
    window.answerHeight = screen->geometry().height() + 150;
    const qreal ratio = window.windowHandle()->devicePixelRatio();
    tellWindowWhereItIs(window.windowHandle()->winId(),
        QRect(placedPixels.topLeft(), QSize(placedPixels.width(), qRound(window.answerHeight * ratio))));
    ASSERT_TRUE(waitUntil([&window] { return window.askedOnAnswer.has_value(); }, 10000))
        << "the answer never reached the window";
    // Made smaller, the window is asked to be where the widget has it, not at the place of the
    // answer (asked there, the window went back below the free area while the app had it inside,
    // and never came back).
    EXPECT_EQ(*window.askedOnAnswer, *window.ownOnAnswer)
        << "asked " << rectText(*window.askedOnAnswer) << ", the widget at " << rectText(*window.ownOnAnswer);
    pause.resume();

    // Once the window manager has answered every request, the window is where the fit put it.
    waitUntilPlaced(&window);
    EXPECT_EQ(window.geometry(), fitted) << describePlacement(&window).toStdString();
    EXPECT_TRUE(area.contains(frameOnDesktop(&window))) << describePlacement(&window).toStdString();
}

TEST(WindowFitLateAnswerX11, AWindowManagersLateAnswerLeavesTheWindowWhereTheFitPutIt)
{
    if (onTraySide())
        GTEST_SKIP() << "the desktop's side runs the other test";
    // The laptop at 125 %, where the desktop check first met it.
    ScaledDesktop laptop;
    laptop.screen = QSize(1366, 768);
    laptop.xftDpi = 120;
    runOnTrayDesktop(
        QStringLiteral("WindowFitLateAnswerX11Side.AWindowManagersLateAnswerLeavesTheWindowWhereTheFitPutIt"), laptop);
}
