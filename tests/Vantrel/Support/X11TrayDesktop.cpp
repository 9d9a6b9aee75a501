#include "X11TrayDesktop.h"

#include "DesktopPlacement.h"
#include "EventLoopWaits.h"
#include "MissingTool.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcessEnvironment>
#include <QScreen>
#include <QStandardPaths>
#include <QWidget>

#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xcbext.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <iostream>
#include <poll.h>
#include <signal.h>

namespace vantrel::test {

namespace {

constexpr const char *traySideMarker = "VANTREL_TRAY_TEST_SIDE";
// The process id of the side's window manager, for a side that pauses it.
constexpr const char *windowManagerPidName = "VANTREL_TRAY_TEST_WINDOW_MANAGER";

// ctest takes "[  SKIPPED ]" anywhere in a test's output for a skip, failure messages included:
// the side's output is shown with that marker reworded, lest a failure read as a skip.
constexpr const char *skipLine = "[  SKIPPED ]";

std::string sideLog(QByteArray output)
{
    return output.replace(skipLine, "[ side skipped ]").toStdString();
}

// Whether the tray host's panel (a window of class "trayer", instance "panel") is on the screen
// of `display`, as a top-level window or inside a window manager's frame, in its place in the
// top right corner: trayer maps it at the origin first and moves it there afterwards, and an
// icon docked meanwhile moves with it.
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
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        const xcb_window_t root = screen->root;
        const auto inTopRightCorner = [connection, screen](xcb_window_t window) {
            xcb_get_geometry_reply_t *geometry
                = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
            xcb_translate_coordinates_reply_t *onRoot = xcb_translate_coordinates_reply(
                connection, xcb_translate_coordinates(connection, window, screen->root, 0, 0), nullptr);
            const bool placed = geometry && onRoot && onRoot->dst_y <= 1
                && onRoot->dst_x + geometry->width >= screen->width_in_pixels - 1;
            std::free(geometry);
            std::free(onRoot);
            return placed;
        };
        for (const xcb_window_t top : children(root)) {
            for (const xcb_window_t window : QList<xcb_window_t> { top } + children(top)) {
                if (!isPanel(window))
                    continue;
                xcb_get_window_attributes_reply_t *attributes = xcb_get_window_attributes_reply(
                    connection, xcb_get_window_attributes(connection, window), nullptr);
                shown = shown
                    || (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE && inTopRightCorner(window));
                std::free(attributes);
            }
        }
    }
    xcb_disconnect(connection);
    return shown;
}

} // namespace

bool onTraySide()
{
    return qEnvironmentVariableIsSet(traySideMarker);
}

std::optional<QRect> freeAreaBesideThePanel()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen || !waitUntil([screen] { return screen->availableGeometry().top() > 0; }, 10000))
        return std::nullopt;
    return screen->availableGeometry();
}

void waitUntilPlaced(QWidget *window)
{
    const auto where = [window] {
        const QRect area = window->screen()->availableGeometry();
        return QStringLiteral("%1 in the free area %2x%3 at %4,%5, scale %6")
            .arg(describePlacement(window))
            .arg(area.width())
            .arg(area.height())
            .arg(area.x())
            .arg(area.y())
            .arg(window->devicePixelRatioF())
            .toStdString();
    };
    EXPECT_TRUE(waitUntil([window] { return placedOnDesktop(window); }, 10000)) << where();
    EXPECT_TRUE(settleEventLoop());
}

OwnedProcess::~OwnedProcess()
{
    if (state() == QProcess::NotRunning)
        return;
    terminate();
    if (!waitUntil([this] { return state() == QProcess::NotRunning; }, 5000))
        kill();
    waitUntil([this] { return state() == QProcess::NotRunning; }, 5000);
}

Pointer::Pointer()
    : m_connection(xcb_connect(nullptr, nullptr))
{
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
}

Pointer::~Pointer()
{
    xcb_disconnect(m_connection);
}

void Pointer::moveTo(const QPoint &at)
{
    send(XCB_MOTION_NOTIFY, 0, at);
}

void Pointer::press(int button, const QPoint &at)
{
    moveTo(at);
    send(XCB_BUTTON_PRESS, button, at);
}

void Pointer::release(int button, const QPoint &at)
{
    moveTo(at);
    send(XCB_BUTTON_RELEASE, button, at);
}

bool Pointer::mapped(WId window)
{
    xcb_get_window_attributes_reply_t *reply = xcb_get_window_attributes_reply(
        m_connection, xcb_get_window_attributes(m_connection, xcb_window_t(window)), nullptr);
    const bool shown = reply && reply->map_state != XCB_MAP_STATE_UNMAPPED;
    std::free(reply);
    return shown;
}

QRect Pointer::placeOf(WId window)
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

std::string Pointer::ancestry(WId window)
{
    std::string out;
    xcb_window_t at = xcb_window_t(window);
    while (at != XCB_NONE && at != m_root) {
        xcb_get_geometry_reply_t *g = xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, at), nullptr);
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

WId Pointer::topLevelUnderPointer()
{
    xcb_query_pointer_reply_t *reply
        = xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, m_root), nullptr);
    const xcb_window_t child = reply ? reply->child : XCB_NONE;
    std::free(reply);
    return WId(child);
}

WId Pointer::windowUnderPointer()
{
    xcb_window_t at = m_root;
    xcb_window_t deepest = XCB_NONE;
    for (int depth = 0; depth < 32; ++depth) {
        xcb_query_pointer_reply_t *reply
            = xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, at), nullptr);
        const xcb_window_t child = reply ? reply->child : XCB_NONE;
        std::free(reply);
        if (child == XCB_NONE)
            break;
        deepest = at = child;
    }
    return WId(deepest);
}

void Pointer::send(int type, int detail, const QPoint &at)
{
    xcb_test_fake_input(
        m_connection, uint8_t(type), uint8_t(detail), XCB_CURRENT_TIME, m_root, int16_t(at.x()), int16_t(at.y()), 0);
    // A round trip: the server has taken the event when the reply comes.
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}

namespace {

// Whether the server answers a round trip within `limitMs`: not while a client that grabbed it
// (a window manager in the middle of its work) holds it.
bool serverAnswers(xcb_connection_t *connection, int limitMs)
{
    const xcb_get_input_focus_cookie_t cookie = xcb_get_input_focus(connection);
    xcb_flush(connection);
    pollfd descriptor { xcb_get_file_descriptor(connection), POLLIN, 0 };
    for (int waited = 0; waited < limitMs; waited += 50) {
        void *reply = nullptr;
        xcb_generic_error_t *error = nullptr;
        if (xcb_poll_for_reply(connection, cookie.sequence, &reply, &error) != 0) {
            std::free(reply);
            std::free(error);
            return true;
        }
        if (xcb_connection_has_error(connection))
            return false;
        ::poll(&descriptor, 1, 50);
    }
    // Left unread: the reply comes once the grab ends, and the connection is closed unread.
    return false;
}

} // namespace

WindowManagerPause::WindowManagerPause()
    : m_pid(qEnvironmentVariableIntValue(windowManagerPidName))
{
    if (m_pid <= 0)
        return;
    // Stopped while it holds the server (it grabs it now and then as it works), the window manager
    // would stop every client: it is let go on and stopped again until the server still answers.
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    const bool canAsk = !xcb_connection_has_error(connection);
    bool stopped = false;
    for (int attempt = 0; attempt < 20 && !stopped; ++attempt) {
        if (::kill(pid_t(m_pid), SIGSTOP) != 0)
            break;
        if (!canAsk || serverAnswers(connection, 1000)) {
            stopped = true;
            break;
        }
        ::kill(pid_t(m_pid), SIGCONT);
        if (!serverAnswers(connection, 30000))
            break;
    }
    xcb_disconnect(connection);
    if (!stopped) {
        ::kill(pid_t(m_pid), SIGCONT);
        m_pid = 0;
    }
}

WindowManagerPause::~WindowManagerPause()
{
    resume();
}

void WindowManagerPause::resume()
{
    if (m_pid > 0)
        ::kill(pid_t(m_pid), SIGCONT);
    m_pid = 0;
}

void tellWindowWhereItIs(WId window, const QRect &pixels)
{
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return;
    }
    xcb_configure_notify_event_t event {};
    event.response_type = XCB_CONFIGURE_NOTIFY;
    event.event = xcb_window_t(window);
    event.window = xcb_window_t(window);
    event.above_sibling = XCB_NONE;
    event.x = int16_t(pixels.x());
    event.y = int16_t(pixels.y());
    event.width = uint16_t(pixels.width());
    event.height = uint16_t(pixels.height());
    xcb_send_event(
        connection, 0, xcb_window_t(window), XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char *>(&event));
    // A round trip: the event is on its way to the window once the reply comes.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    xcb_disconnect(connection);
}

namespace {

// The top of the first work area the window manager announces (_NET_WORKAREA); -1 when none.
int workAreaTop(const QString &display)
{
    xcb_connection_t *connection = xcb_connect(display.toLatin1().constData(), nullptr);
    int top = -1;
    if (!xcb_connection_has_error(connection)) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        static const char name[] = "_NET_WORKAREA";
        xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 1, uint16_t(sizeof name - 1), name), nullptr);
        if (atom && atom->atom != XCB_ATOM_NONE) {
            xcb_get_property_reply_t *property = xcb_get_property_reply(
                connection, xcb_get_property(connection, 0, root, atom->atom, XCB_ATOM_CARDINAL, 0, 4), nullptr);
            if (property && property->format == 32 && xcb_get_property_value_length(property) >= 16)
                top = int(static_cast<const quint32 *>(xcb_get_property_value(property))[1]);
            std::free(property);
        }
        std::free(atom);
    }
    xcb_disconnect(connection);
    return top;
}

// Sets the root window's X resources (what xrdb would), where Qt reads Xft.dpi.
bool setXResources(const QString &display, const QByteArray &resources)
{
    xcb_connection_t *connection = xcb_connect(display.toLatin1().constData(), nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 8,
        uint32_t(resources.size()), resources.constData());
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    xcb_disconnect(connection);
    return true;
}

void runOnTrayDesktop(
    const QString &sideFilter, bool needsWindowManager, bool panelKeepsItsStrip, const ScaledDesktop &desktop)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString trayer = QStandardPaths::findExecutable(QStringLiteral("trayer"));
    const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    if (xvfb.isEmpty() || trayer.isEmpty())
        VANTREL_MISSING_TOOL() << "needs Xvfb and trayer (scripts/install-deps.sh)";
    if (needsWindowManager && openbox.isEmpty())
        VANTREL_MISSING_TOOL() << "needs openbox (scripts/install-deps.sh)";

    // The server picks a free display and writes its number to the descriptor given.
    OwnedProcess server;
    server.setProgram(xvfb);
    server.setArguments({ QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
        QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(desktop.screen.width()).arg(desktop.screen.height()),
        QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-ac"), QStringLiteral("-noreset") });
    server.setProcessChannelMode(QProcess::SeparateChannels);
    QByteArray serverOutput;
    QObject::connect(
        &server, &QProcess::readyReadStandardOutput, &server, [&] { serverOutput += server.readAllStandardOutput(); });
    server.start();
    ASSERT_TRUE(
        waitUntil([&] { return serverOutput.contains('\n') || server.state() == QProcess::NotRunning; }, 30000));
    ASSERT_TRUE(serverOutput.contains('\n')) << server.readAllStandardError().toStdString();
    const QString display = QLatin1Char(':') + QString::fromLatin1(serverOutput.trimmed());
    if (desktop.xftDpi > 0) {
        ASSERT_TRUE(setXResources(display, "Xft.dpi:\t" + QByteArray::number(desktop.xftDpi) + '\n'));
    }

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
    // A panel that keeps its strip is ready once the window manager leaves that strip out of the
    // work area (a side started before would see the whole screen as free).
    const auto ready = [&] { return trayPanelShown(display) && (!panelKeepsItsStrip || workAreaTop(display) > 0); };
    for (int attempt = 0; attempt < 3 && !ready(); ++attempt) {
        if (tray.state() != QProcess::NotRunning) {
            tray.kill();
            ASSERT_TRUE(waitUntil([&] { return tray.state() == QProcess::NotRunning; }, 30000));
        }
        QStringList arguments { QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
            QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("pixel"), QStringLiteral("--width"),
            QStringLiteral("64"), QStringLiteral("--height"), QString::number(desktop.panelHeight),
            QStringLiteral("--transparent"), QStringLiteral("false") };
        if (panelKeepsItsStrip)
            arguments << QStringLiteral("--SetDockType") << QStringLiteral("true")
                      << QStringLiteral("--SetPartialStrut") << QStringLiteral("true");
        tray.start(trayer, arguments);
        ASSERT_TRUE(waitUntil([&] { return tray.state() != QProcess::Starting; }, 30000));
        ASSERT_EQ(tray.state(), QProcess::Running) << tray.errorString().toStdString();
        waitUntil(ready, 10000);
    }
    ASSERT_TRUE(trayPanelShown(display)) << "the tray host did not show its panel";
    ASSERT_TRUE(ready()) << "the window manager keeps no strip for the panel";

    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QString::fromLatin1(traySideMarker), QStringLiteral("1"));
    if (manager.state() == QProcess::Running)
        env.insert(QString::fromLatin1(windowManagerPidName), QString::number(manager.processId()));
    OwnedProcess side;
    side.setProcessEnvironment(env);
    side.setProcessChannelMode(QProcess::MergedChannels);
    QByteArray sideOutput;
    QObject::connect(&side, &QProcess::readyRead, &side, [&] { sideOutput += side.readAll(); });
    side.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--gtest_filter=") + sideFilter });
    ASSERT_TRUE(waitUntil([&] { return side.state() == QProcess::NotRunning; }, desktop.sideLimitMs))
        << "the tray's side did not finish:\n"
        << sideLog(sideOutput);
    sideOutput += side.readAll();
    EXPECT_EQ(side.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(side.exitCode(), 0) << sideLog(sideOutput);
    const bool sidePassed = sideOutput.contains("[  PASSED  ] 1 test.") && !sideOutput.contains(skipLine);
    EXPECT_TRUE(sidePassed) << sideLog(sideOutput);
    if (!sidePassed && manager.state() == QProcess::Running)
        std::cerr << "the window manager said:\n" << manager.readAll().toStdString() << std::endl;
}

} // namespace

void runOnTrayDesktop(const QString &sideFilter, bool needsWindowManager, bool panelKeepsItsStrip)
{
    runOnTrayDesktop(sideFilter, needsWindowManager, panelKeepsItsStrip, ScaledDesktop());
}

void runOnTrayDesktop(const QString &sideFilter, const ScaledDesktop &desktop)
{
    runOnTrayDesktop(sideFilter, true, true, desktop);
}

} // namespace vantrel::test
