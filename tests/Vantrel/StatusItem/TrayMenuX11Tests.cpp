// The tray icon on a real tray host: a right click opens the status menu under the pointer,
// the release of that click must not act on the row it lands on, and the menu keeps its width
// however often it opens.
//
// Each test starts its own X server, window manager (openbox) and tray host (trayer), then runs
// the tray's side in a second copy of this test binary on that display: the application object
// of this one is bound to the offscreen platform for good.

#include "StatusMenuRig.h"
#include "TestSupport.h"
#include "Vantrel/StatusItem/MenuSessionsInjector.h"

#include <QApplication>
#include <QMouseEvent>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QWindow>

#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>

using namespace vantrel;
using namespace vantrel::test;

namespace {

constexpr const char *traySideMarker = "VANTREL_TRAY_TEST_SIDE";

// ctest takes "[  SKIPPED ]" anywhere in a test's output for a skip, failure messages included:
// the side's output is shown with that marker reworded, lest a failure read as a skip.
constexpr const char *skipLine = "[  SKIPPED ]";

std::string sideLog(QByteArray output)
{
    return output.replace(skipLine, "[ side skipped ]").toStdString();
}

// A helper program that is stopped and reaped when the test ends, however it ends.
class OwnedProcess : public QProcess
{
public:
    ~OwnedProcess() override
    {
        if (state() == QProcess::NotRunning)
            return;
        terminate();
        if (!waitUntil([this] { return state() == QProcess::NotRunning; }, 5000))
            kill();
        waitUntil([this] { return state() == QProcess::NotRunning; }, 5000);
    }
};

// Moves and clicks the pointer through XTEST, as a mouse would.
class Pointer
{
public:
    Pointer()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }
    ~Pointer() { xcb_disconnect(m_connection); }
    void moveTo(const QPoint &at) { send(XCB_MOTION_NOTIFY, 0, at); }
    void press(int button, const QPoint &at)
    {
        moveTo(at);
        send(XCB_BUTTON_PRESS, button, at);
    }
    void release(int button, const QPoint &at)
    {
        moveTo(at);
        send(XCB_BUTTON_RELEASE, button, at);
    }
    // Whether the server shows the window: what the app asked for may not have reached it yet.
    bool mapped(WId window)
    {
        xcb_get_window_attributes_reply_t *reply = xcb_get_window_attributes_reply(
            m_connection, xcb_get_window_attributes(m_connection, xcb_window_t(window)), nullptr);
        const bool shown = reply && reply->map_state != XCB_MAP_STATE_UNMAPPED;
        std::free(reply);
        return shown;
    }

    // Where the window lies on the screen, as the server has it.
    QRect placeOf(WId window)
    {
        QRect place;
        xcb_get_geometry_reply_t *geometry
            = xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, xcb_drawable_t(window)), nullptr);
        xcb_translate_coordinates_reply_t *origin = xcb_translate_coordinates_reply(
            m_connection, xcb_translate_coordinates(m_connection, xcb_window_t(window), m_root, 0, 0), nullptr);
        if (geometry && origin)
            place = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
        std::free(geometry);
        std::free(origin);
        return place;
    }

    // The window and its ancestors up to the root (id, place in the parent, map state): where a
    // failure to reach the icon is explained.
    std::string ancestry(WId window)
    {
        std::string out;
        xcb_window_t at = xcb_window_t(window);
        while (at != XCB_NONE && at != m_root) {
            xcb_get_geometry_reply_t *g
                = xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, at), nullptr);
            xcb_get_window_attributes_reply_t *a
                = xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, at), nullptr);
            xcb_query_tree_reply_t *t = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, at), nullptr);
            out += " [" + std::to_string(at) + " "
                + (g ? std::to_string(g->x) + "," + std::to_string(g->y) + " " + std::to_string(g->width) + "x"
                            + std::to_string(g->height)
                     : std::string("?"))
                + " map " + (a ? std::to_string(a->map_state) : std::string("?")) + "]";
            at = t ? t->parent : XCB_NONE;
            std::free(g);
            std::free(a);
            std::free(t);
        }
        return out;
    }

    // The top-level window under the pointer, as the server sees it.
    xcb_window_t topLevelUnderPointer()
    {
        xcb_query_pointer_reply_t *reply
            = xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, m_root), nullptr);
        const xcb_window_t child = reply ? reply->child : XCB_NONE;
        std::free(reply);
        return child;
    }

private:
    void send(uint8_t type, int detail, const QPoint &at)
    {
        xcb_test_fake_input(
            m_connection, type, uint8_t(detail), XCB_CURRENT_TIME, m_root, int16_t(at.x()), int16_t(at.y()), 0);
        // A round trip: the server has taken the event when the reply comes.
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

    xcb_connection_t *m_connection;
    xcb_window_t m_root = XCB_NONE;
};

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

// Whether the tray host's panel (a window of class "trayer", instance "panel") is on the screen
// of `display`, as a top-level window or inside a window manager's frame.
bool trayPanelShown(const QString &display)
{
    xcb_connection_t *connection = xcb_connect(display.toLatin1().constData(), nullptr);
    bool shown = false;
    const auto isPanel = [connection](xcb_window_t window) {
        xcb_get_property_reply_t *property = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64), nullptr);
        const QByteArray value = property ? QByteArray(static_cast<const char *>(xcb_get_property_value(property)),
                                     xcb_get_property_value_length(property))
                                          : QByteArray();
        std::free(property);
        return value == QByteArray("panel\0trayer\0", 13);
    };
    const auto children = [connection](xcb_window_t window) {
        QList<xcb_window_t> list;
        if (xcb_query_tree_reply_t *tree
            = xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr)) {
            const xcb_window_t *first = xcb_query_tree_children(tree);
            list = QList<xcb_window_t>(first, first + xcb_query_tree_children_length(tree));
            std::free(tree);
        }
        return list;
    };
    if (!xcb_connection_has_error(connection)) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        for (const xcb_window_t top : children(root)) {
            for (const xcb_window_t window : QList<xcb_window_t> { top } + children(top)) {
                if (!isPanel(window))
                    continue;
                xcb_get_window_attributes_reply_t *attributes = xcb_get_window_attributes_reply(
                    connection, xcb_get_window_attributes(connection, window), nullptr);
                shown = shown || (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE);
                std::free(attributes);
            }
        }
    }
    xcb_disconnect(connection);
    return shown;
}

// Starts an X server, a window manager (when there is one, or when `needsWindowManager`) and a
// tray host, and runs the tray's side tests named by `sideFilter` in a second copy of this
// binary on that display.
void runTraySide(const QString &sideFilter, bool needsWindowManager)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString trayer = QStandardPaths::findExecutable(QStringLiteral("trayer"));
    const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    if (xvfb.isEmpty() || trayer.isEmpty())
        GTEST_SKIP() << "needs Xvfb and trayer (scripts/install-deps.sh)";
    if (needsWindowManager && openbox.isEmpty())
        GTEST_SKIP() << "needs openbox (scripts/install-deps.sh)";

    // The server picks a free display and writes its number to the descriptor given.
    OwnedProcess server;
    server.setProgram(xvfb);
    server.setArguments({ QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
        QStringLiteral("0"), QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
        QStringLiteral("-ac"), QStringLiteral("-noreset") });
    server.setProcessChannelMode(QProcess::SeparateChannels);
    QByteArray serverOutput;
    QObject::connect(
        &server, &QProcess::readyReadStandardOutput, &server, [&] { serverOutput += server.readAllStandardOutput(); });
    server.start();
    ASSERT_TRUE(
        waitUntil([&] { return serverOutput.contains('\n') || server.state() == QProcess::NotRunning; }, 30000));
    ASSERT_TRUE(serverOutput.contains('\n')) << server.readAllStandardError().toStdString();
    const QString display = QLatin1Char(':') + QString::fromLatin1(serverOutput.trimmed());

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    // No session bus: the tray icon goes to the X tray host, not to a StatusNotifier host.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/vantrel-test-bus"));
    env.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    env.remove(QStringLiteral("QT_QPA_PLATFORMTHEME"));

    // A window manager, as on a desktop: it decorates and places windows; the menu must still
    // open where the app puts it.
    OwnedProcess manager;
    if (!openbox.isEmpty()) {
        manager.setProcessEnvironment(env);
        manager.setProcessChannelMode(QProcess::MergedChannels);
        manager.start(openbox, { QStringLiteral("--sm-disable") });
        ASSERT_TRUE(waitUntil([&] { return manager.state() != QProcess::Starting; }, 30000));
        ASSERT_EQ(manager.state(), QProcess::Running) << manager.errorString().toStdString();
    }

    // A panel of a fixed width in the top right corner: one sized to its icons is laid out
    // again when the icon docks, and was seen to stay where it began, partly off the screen.
    // Now and then trayer never shows its panel (seen unmapped at its first place, outside the
    // window manager's frames, with the icon docked in it): it is started again then.
    OwnedProcess tray;
    tray.setProcessEnvironment(env);
    tray.setProcessChannelMode(QProcess::MergedChannels);
    for (int attempt = 0; attempt < 3 && !trayPanelShown(display); ++attempt) {
        if (tray.state() != QProcess::NotRunning) {
            tray.kill();
            ASSERT_TRUE(waitUntil([&] { return tray.state() == QProcess::NotRunning; }, 30000));
        }
        tray.start(trayer,
            { QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"), QStringLiteral("right"),
                QStringLiteral("--widthtype"), QStringLiteral("pixel"), QStringLiteral("--width"), QStringLiteral("64"),
                QStringLiteral("--height"), QStringLiteral("24"), QStringLiteral("--transparent"),
                QStringLiteral("false") });
        ASSERT_TRUE(waitUntil([&] { return tray.state() != QProcess::Starting; }, 30000));
        ASSERT_EQ(tray.state(), QProcess::Running) << tray.errorString().toStdString();
        waitUntil([&] { return trayPanelShown(display); }, 10000);
    }
    ASSERT_TRUE(trayPanelShown(display)) << "the tray host did not show its panel";

    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QString::fromLatin1(traySideMarker), QStringLiteral("1"));
    OwnedProcess side;
    side.setProcessEnvironment(env);
    side.setProcessChannelMode(QProcess::MergedChannels);
    QByteArray sideOutput;
    QObject::connect(&side, &QProcess::readyRead, &side, [&] { sideOutput += side.readAll(); });
    side.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--gtest_filter=") + sideFilter });
    ASSERT_TRUE(waitUntil([&] { return side.state() == QProcess::NotRunning; }, 100000))
        << "the tray's side did not finish:\n"
        << sideLog(sideOutput);
    sideOutput += side.readAll();
    EXPECT_EQ(side.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(side.exitCode(), 0) << sideLog(sideOutput);
    const bool sidePassed = sideOutput.contains("[  PASSED  ] 1 test.") && !sideOutput.contains(skipLine);
    EXPECT_TRUE(sidePassed) << sideLog(sideOutput);
}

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
    if (!qEnvironmentVariableIsSet(traySideMarker))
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
    EXPECT_FALSE(rig.controller->isHoverPollRunning());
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
    if (qEnvironmentVariableIsSet(traySideMarker))
        GTEST_SKIP() << "the tray's side runs the other test";
    runTraySide(QStringLiteral("TrayMenuX11Side.RightClickOnTheIconOpensTheMenuWithoutPausing"), false);
}

// The tray's side: the menu opened from the icon fifteen times keeps one width. (A width
// measured of the shown menu, frame and margins included, fed back as the next rows' width
// made it grow by the margins on every opening.) The openings follow each other as fast as
// the menu shows: a right press within the double-click time of the last one comes to the icon
// as a double click, and must open the menu all the same.
TEST(TrayMenuX11Side, TheMenuKeepsItsWidthOverFifteenOpenings)
{
    if (!qEnvironmentVariableIsSet(traySideMarker))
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
    if (qEnvironmentVariableIsSet(traySideMarker))
        GTEST_SKIP() << "the tray's side runs the other test";
    runTraySide(QStringLiteral("TrayMenuX11Side.TheMenuKeepsItsWidthOverFifteenOpenings"), true);
}
