// The tray icon on a real tray host: a right click opens the status menu under the pointer,
// the release of that click must not act on the row it lands on, and the menu keeps its width
// however often it opens.
//
// Each test starts its own X server, window manager (openbox) and tray host (trayer), then runs
// the tray's side in a second copy of this test binary on that display (X11TrayDesktop).

#include "../Support/X11TrayDesktop.h"
#include "StatusMenuRig.h"
#include "TestSupport.h"
#include "Vantrel/StatusItem/MenuSessionsInjector.h"
#include "Vantrel/Support/ReadableColors.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QWindow>

#include <gtest/gtest.h>

using namespace vantrel;
using namespace vantrel::test;

namespace {

bool exposed(QWidget *window)
{
    return window->isVisible() && window->windowHandle() && window->windowHandle()->isExposed();
}

QRect onScreen(const QWidget *widget)
{
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

// The icon's own window once the tray host has embedded it: on screen where the tray reports it.
QWidget *embeddedIcon(const StatusItemController &controller, const QMenu *menu)
{
    const auto anchor = controller.anchorRect();
    if (!anchor)
        return nullptr;
    for (auto *window : QApplication::topLevelWidgets()) {
        if (window != menu && window->isVisible() && window->windowHandle() && window->windowHandle()->isExposed()
            && onScreen(window) == *anchor)
            return window;
    }
    return nullptr;
}

// Counts mouse releases that reach a widget or its children.
class ReleaseCounter : public QObject
{
public:
    explicit ReleaseCounter(QWidget *target)
        : m_target(target)
    {
        qApp->installEventFilter(this);
    }
    int count = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonRelease && watched->isWidgetType()
            && (watched == m_target || m_target->isAncestorOf(static_cast<QWidget *>(watched))))
            ++count;
        return false;
    }

private:
    QPointer<QWidget> m_target;
};

// Shows the icon and rests the pointer on it once the tray host embedded it; null when either
// failed, with what was seen last in `why`. The host may still move the icon while it lays its
// panel out: the pointer follows where the server shows the icon until it lies on the screen
// and itself has the pointer over it, as a user aims at what is drawn.
QWidget *restOnIcon(StatusMenuRig &rig, Pointer &pointer, QPoint &spot, std::string &why)
{
    rig.controller->show();
    QWidget *icon = nullptr;
    if (!waitUntil([&] { return (icon = embeddedIcon(*rig.controller, rig.menu())) != nullptr; }, 30000)) {
        const auto anchor = rig.controller->anchorRect();
        why = "the icon was not embedded; the tray reports it at "
            + (anchor ? QStringLiteral("%1,%2 %3x%4")
                            .arg(anchor->x())
                            .arg(anchor->y())
                            .arg(anchor->width())
                            .arg(anchor->height())
                      : QStringLiteral("nowhere"))
                  .toStdString();
        return nullptr;
    }
    QRect place;
    const bool rests = waitUntil(
        [&] {
            place = pointer.placeOf(icon->winId());
            if (place.isEmpty())
                return false;
            spot = place.center();
            pointer.moveTo(spot);
            const QScreen *screen = QGuiApplication::primaryScreen();
            return screen && screen->geometry().contains(place) && icon->underMouse()
                && pointer.placeOf(icon->winId()) == place;
        },
        30000);
    if (!rests) {
        const QRect reported = rig.controller->anchorRect().value_or(QRect());
        why = QStringLiteral("the pointer never rested on the icon: shown at %1,%2 %3x%4 (the tray reports %5,%6), "
                             "%7 the screen, %8")
                  .arg(place.x())
                  .arg(place.y())
                  .arg(place.width())
                  .arg(place.height())
                  .arg(reported.x())
                  .arg(reported.y())
                  .arg(QGuiApplication::primaryScreen()->geometry().contains(place) ? QStringLiteral("on")
                                                                                    : QStringLiteral("off"))
                  .arg(icon->underMouse() ? QStringLiteral("under the pointer")
                                          : QStringLiteral("not under the pointer"))
                  .toStdString();
        why += "; the top-level window under the pointer: " + std::to_string(pointer.topLevelUnderPointer())
            + "; the icon and its parents:" + pointer.ancestry(icon->winId());
    }
    return rests ? icon : nullptr;
}

} // namespace

// The tray's side; runs only when started by the test below, on its X server.
TEST(TrayMenuX11Side, RightClickOnTheIconOpensTheMenuWithoutPausing)
{
    if (!onTraySide())
        GTEST_SKIP() << "started by TrayMenuX11.* on its own X server";
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    ASSERT_TRUE(waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 30000)) << "no tray host";

    StatusMenuRig rig(std::nullopt); // widget rows or not as the app decides: no tray menus over D-Bus here
    ASSERT_TRUE(rig.controller->statusMenu().widgetRows());
    Pointer pointer;
    QPoint spot;
    std::string why;
    ASSERT_TRUE(restOnIcon(rig, pointer, spot, why)) << why;
    // The hover comes from the icon's own window (its enter event), not from polling the pointer.
    EXPECT_TRUE(waitUntil([&] { return rig.controller->isHovering(); }, 30000)) << "the hover was not seen";
    EXPECT_NE(rig.controller->embeddedIcon(), nullptr);
    EXPECT_TRUE(rig.controller->reportsHover());
    pointer.press(3, spot);
    ASSERT_TRUE(
        waitUntil([&] { return exposed(rig.menu()) && rig.headerRow() && rig.headerRow()->isVisible(); }, 30000))
        << "the right press did not open the menu";
    QWidget *header = rig.headerRow();
    ASSERT_TRUE(onScreen(header).contains(spot)) << "the menu did not open with its header under the pointer";

    ReleaseCounter released(header);
    pointer.release(3, spot);
    ASSERT_TRUE(waitUntil([&] { return released.count > 0; }, 30000)) << "the release did not reach the header row";
    QCoreApplication::processEvents();
    EXPECT_FALSE(rig.inputs.paused);
    EXPECT_TRUE(rig.menu()->isVisible());

    // A click of its own on the header row does act, and closes the menu.
    const QPoint onHeader = onScreen(header).center();
    pointer.press(1, onHeader);
    pointer.release(1, onHeader);
    EXPECT_TRUE(waitUntil([&] { return rig.inputs.paused && !rig.menu()->isVisible(); }, 30000));
    EXPECT_TRUE(rig.inputs.paused);
}

TEST(TrayMenuX11, RightClickOnTheIconOpensTheMenuWithoutPausing)
{
    if (onTraySide())
        GTEST_SKIP() << "the tray's side runs the other test";
    runOnTrayDesktop(QStringLiteral("TrayMenuX11Side.RightClickOnTheIconOpensTheMenuWithoutPausing"), false);
}

// The tray's side: the menu opened from the icon fifteen times keeps one width. (A width
// measured of the shown menu, frame and margins included, fed back as the next rows' width
// made it grow by the margins on every opening.) The openings follow each other as fast as
// the menu shows: a right press within the double-click time of the last one comes to the icon
// as a double click, and must open the menu all the same.
TEST(TrayMenuX11Side, TheMenuKeepsItsWidthOverFifteenOpenings)
{
    if (!onTraySide())
        GTEST_SKIP() << "started by TrayMenuX11.* on its own X server";
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    ASSERT_TRUE(waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 30000)) << "no tray host";

    StatusMenuRig rig(std::nullopt);
    ASSERT_TRUE(rig.controller->statusMenu().widgetRows());
    Pointer pointer;
    QPoint spot;
    std::string why;
    ASSERT_TRUE(restOnIcon(rig, pointer, spot, why)) << why;
    // The controller watches the icon's own window, which sees the quick presses.
    ASSERT_TRUE(waitUntil([&] { return rig.controller->embeddedIcon() != nullptr; }, 30000));

    QList<int> widths;
    for (int opening = 0; opening < 15; ++opening) {
        pointer.press(3, spot);
        ASSERT_TRUE(waitUntil(
            [&] {
                return exposed(rig.menu()) && rig.controller->injector()->cachedSnapshot()
                    && !rig.tagged(MenuSessionsInjector::tag).isEmpty();
            },
            30000))
            << "opening " << opening << " did not show the menu with its rows";
        pointer.release(3, spot);
        QCoreApplication::processEvents();
        widths << rig.menu()->width();
        rig.menu()->close();
        ASSERT_TRUE(waitUntil([&] { return !rig.menu()->isVisible(); }, 30000));
        // The next press must find the menu gone from the screen, with its pointer grab, as a
        // user's would: one sent before the server unmapped it lands on the menu.
        ASSERT_TRUE(waitUntil([&] { return !pointer.mapped(rig.menu()->winId()); }, 30000));
        // The closed menu's own bookkeeping (the width capture) runs before the next opening.
        QCoreApplication::processEvents();
    }
    const int first = widths.first();
    EXPECT_GE(first, 300);
    EXPECT_LT(first, 700) << "the menu is wider than its content";
    for (int i = 0; i < widths.size(); ++i)
        EXPECT_EQ(widths.at(i), first) << "opening " << i;
}

TEST(TrayMenuX11, TheMenuKeepsItsWidthOverFifteenOpenings)
{
    if (onTraySide())
        GTEST_SKIP() << "the tray's side runs the other test";
    runOnTrayDesktop(QStringLiteral("TrayMenuX11Side.TheMenuKeepsItsWidthOverFifteenOpenings"), true);
}

// The tray's side: under a dark scheme (light text) on the tray's light panel, the icon is drawn
// with an ink that stands out from the panel it sits on, read from the screen around the icon.
TEST(TrayMenuX11Side, UnderADarkSchemeTheIconStandsOutFromALightPanel)
{
    if (!onTraySide())
        GTEST_SKIP() << "started by TrayMenuX11.* on its own X server";
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    ASSERT_TRUE(waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 30000)) << "no tray host";
    QPalette dark = QApplication::palette();
    dark.setColor(QPalette::Window, QColor(0x42, 0x42, 0x45));
    dark.setColor(QPalette::WindowText, QColor(0xff, 0xff, 0xff));
    QApplication::setPalette(dark);

    StatusMenuRig rig(std::nullopt);
    rig.controller->show();
    // The host may still lay its panel out when the icon is first shown: what counts is the
    // reading once it has, which a later exposure of the icon makes.
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto read = rig.controller->panelColor();
            return read && read->lightnessF() > 0.5;
        },
        30000))
        << "the tray's light panel was not read: "
        << rig.controller->panelColor().value_or(QColor()).name().toStdString();
    const QColor panel = *rig.controller->panelColor();
    // The critter's fill: its most frequent opaque colour.
    const QImage icon = rig.controller->lastIcon().convertToFormat(QImage::Format_ARGB32);
    QMap<QRgb, int> counts;
    for (int y = 0; y < icon.height(); ++y)
        for (int x = 0; x < icon.width(); ++x)
            if (qAlpha(icon.pixel(x, y)) == 255)
                ++counts[icon.pixel(x, y)];
    ASSERT_FALSE(counts.isEmpty());
    QRgb fill = counts.firstKey();
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > counts.value(fill))
            fill = it.key();
    EXPECT_GE(ReadableColors::contrast(QColor(fill), panel), 3.0)
        << QColor(fill).name().toStdString() << " on " << panel.name().toStdString();
}

TEST(TrayMenuX11, UnderADarkSchemeTheIconStandsOutFromALightPanel)
{
    if (onTraySide())
        GTEST_SKIP() << "the tray's side runs the other test";
    runOnTrayDesktop(QStringLiteral("TrayMenuX11Side.UnderADarkSchemeTheIconStandsOutFromALightPanel"), false);
}
