// The tray icon on a real tray host: a right click opens the status menu under the pointer,
// and the release of that click must not act on the row it lands on.
//
// The test starts its own X server and tray host (trayer), then runs the tray's side in a
// second copy of this test binary on that display: the application object of this one is
// bound to the offscreen platform for good.

#include "StatusMenuRig.h"
#include "TestSupport.h"

#include <QApplication>
#include <QMouseEvent>
#include <QProcess>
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
    rig.controller->show();
    QWidget *icon = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (icon = embeddedIcon(*rig.controller, rig.menu())) != nullptr; }, 30000))
        << "the tray host did not embed the icon";

    // The host may still move the icon while it lays its panel out: point at the icon until the
    // icon itself has the pointer over it, then press there, as a user aims at what is drawn.
    Pointer pointer;
    QPoint spot;
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto anchor = rig.controller->anchorRect();
            if (!anchor)
                return false;
            spot = anchor->center();
            pointer.moveTo(spot);
            return icon->underMouse() && rig.controller->anchorRect() == anchor;
        },
        30000))
        << "the pointer never rested on the icon";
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
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString trayer = QStandardPaths::findExecutable(QStringLiteral("trayer"));
    if (xvfb.isEmpty() || trayer.isEmpty())
        GTEST_SKIP() << "needs Xvfb and trayer (scripts/install-deps.sh)";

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

    OwnedProcess tray;
    tray.setProcessEnvironment(env);
    tray.setProcessChannelMode(QProcess::MergedChannels);
    tray.start(trayer,
        { QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"), QStringLiteral("right"),
            QStringLiteral("--widthtype"), QStringLiteral("request"), QStringLiteral("--height"), QStringLiteral("24"),
            QStringLiteral("--transparent"), QStringLiteral("false") });
    ASSERT_TRUE(waitUntil([&] { return tray.state() != QProcess::Starting; }, 30000));
    ASSERT_EQ(tray.state(), QProcess::Running) << tray.errorString().toStdString();

    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QString::fromLatin1(traySideMarker), QStringLiteral("1"));
    OwnedProcess side;
    side.setProcessEnvironment(env);
    side.setProcessChannelMode(QProcess::MergedChannels);
    QByteArray sideOutput;
    QObject::connect(&side, &QProcess::readyRead, &side, [&] { sideOutput += side.readAll(); });
    side.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--gtest_filter=TrayMenuX11Side.*") });
    ASSERT_TRUE(waitUntil([&] { return side.state() == QProcess::NotRunning; }, 100000))
        << "the tray's side did not finish:\n"
        << sideLog(sideOutput);
    sideOutput += side.readAll();
    EXPECT_EQ(side.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(side.exitCode(), 0) << sideLog(sideOutput);
    const bool sidePassed = sideOutput.contains("[  PASSED  ] 1 test.") && !sideOutput.contains(skipLine);
    EXPECT_TRUE(sidePassed) << sideLog(sideOutput);
}
