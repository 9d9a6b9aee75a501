// The talk orb on an X desktop (openbox and a tray host), without a compositor and under
// xcompmgr: no black box around the orb, clicks beside it reach the window under it, and the tray
// icon stays clear and clickable. Runs on a desktop of its own (X11TrayDesktop).

#include "Vantrel/Platform/DesktopCompositing.h"
#include "Vantrel/Support/X11Connection.h"
#include "Vantrel/Talk/TalkOverlayController.h"
#include "Vantrel/Talk/Widgets/TalkOrbView.h"
#include "Vantrel/Talk/Widgets/TalkOverlayPanel.h"

#include "../Support/X11TrayDesktop.h"
#include "MissingTool.h"
#include "TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QWindow>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>

using namespace vantrel;
using namespace vantrel::test;

namespace TalkOrbX11Tests {

// A white window over the whole screen, below the orb, that counts the presses reaching it.
class Backdrop : public QWidget
{
public:
    // Kept below, and a pixel short of the screen: openbox raises a bare window the size of the
    // screen above every other as a fullscreen one.
    Backdrop()
        : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnBottomHint)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    int presses = 0;

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), Qt::white); }
    void mousePressEvent(QMouseEvent *) override { ++presses; }
};

// Owns the screen's compositing-manager selection while it lives, as a compositor does.
class StandInCompositor
{
public:
    StandInCompositor()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_window = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 1, 1, 0,
            XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        const char name[] = "_NET_WM_CM_S0";
        xcb_intern_atom_reply_t *atom
            = xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, sizeof(name) - 1, name), nullptr);
        xcb_set_selection_owner(m_connection, m_window, atom->atom, XCB_CURRENT_TIME);
        std::free(atom);
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }
    // Gives the selection up and waits for the server to take that, before the next question.
    ~StandInCompositor()
    {
        xcb_destroy_window(m_connection, m_window);
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
        xcb_disconnect(m_connection);
    }

private:
    xcb_connection_t *m_connection;
    xcb_window_t m_window;
};

QWidget *trayIconWindow()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->inherits("QSystemTrayIconSys") && window->isVisible())
            return window;
    }
    return nullptr;
}

// The orb shown on the desktop, above a white window, with the tray icon in the corner: what
// the user sees, and where clicks go. With a compositor the panel's clear part is blended; without
// one the orb sits on its opaque disc. Either way no box shows and the icon stays clear.
void checkOrbOnDesktop(bool composited, const QString &shotName)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    ASSERT_TRUE(waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 30000)) << "no tray host";

    QPixmap iconImage(22, 22);
    iconImage.fill(Qt::darkGreen);
    QSystemTrayIcon tray { QIcon(iconImage) };
    int iconClicks = 0;
    QObject::connect(&tray, &QSystemTrayIcon::activated, &tray, [&](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            ++iconClicks;
    });
    tray.show();
    Pointer pointer;
    QWidget *icon = nullptr;
    QRect iconPlace;
    ASSERT_TRUE(waitUntil(
        [&] {
            icon = trayIconWindow();
            // Before the host has taken the icon's window in, it stands on its own at the screen's
            // corner, where the tray also reports it.
            iconPlace
                = icon && X11Connection::insideAnotherWindow(icon->winId()) ? pointer.placeOf(icon->winId()) : QRect();
            return !iconPlace.isEmpty() && tray.geometry() == iconPlace;
        },
        30000))
        << "the tray did not embed the icon";

    Backdrop backdrop;
    backdrop.setGeometry(QGuiApplication::primaryScreen()->geometry().adjusted(0, 0, 0, -1));
    // Now and then openbox drops this window's map request ("Trying to manage unmapped window" in
    // its debug log, with no unmap from this side) and the window stays unmapped for good: it is
    // shown again then. Shown again while openbox is merely slow, it is managed all the same.
    bool backdropShown = false;
    for (int attempt = 0; attempt < 6 && !backdropShown; ++attempt) {
        if (attempt > 0)
            backdrop.hide();
        backdrop.show();
        backdropShown
            = waitUntil([&] { return backdrop.windowHandle() && backdrop.windowHandle()->isExposed(); }, 5000);
    }
    ASSERT_TRUE(backdropShown) << "the white window was not shown: mapped " << pointer.mapped(backdrop.winId()) << ","
                               << pointer.ancestry(backdrop.winId());

    TalkOverlayController overlay;
    TalkOverlayPanel::Surroundings surroundings;
    surroundings.trayIcon = [&tray]() -> std::optional<QRect> { return tray.geometry(); };
    TalkOverlayPanel panel(
        &overlay, [] { return std::nullopt; }, nullptr, surroundings);
    overlay.updatePaused(true); // a still orb: the screenshot is the same each time
    panel.present(false);
    QWidget *window = panel.window();
    ASSERT_TRUE(waitUntil(
        [&] {
            return window->windowHandle() && window->windowHandle()->isExposed()
                && pointer.placeOf(window->winId()) == window->geometry();
        },
        30000));
    EXPECT_EQ(panel.orb()->isComposited(), composited);

    // What shows of the panel keeps clear of the icon, and stays on the screen.
    const QRect shown = panel.orb()->shape().boundingRect().translated(window->geometry().topLeft());
    EXPECT_FALSE(shown.intersects(iconPlace)) << "the orb covers the tray icon";
    EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(shown));

    // The screen as the user sees it: white beside the orb, and just outside the ball the disc
    // (no compositor) or the white window through the clear panel (a compositor); never black.
    const QPoint orbCentre = panel.orb()->orbRect().center().toPoint() + window->geometry().topLeft();
    const QPoint corner = window->geometry().topLeft() + QPoint(20, 20);
    const QPoint nearBall = orbCentre + QPoint(0, TalkOrbGeometry::opaqueDiscRadius - 4);
    QImage screen;
    const auto near = [](const QColor &color, const QColor &target) {
        constexpr int slack = 16; // the ball's soft shadow falls there
        return std::abs(color.red() - target.red()) <= slack && std::abs(color.green() - target.green()) <= slack
            && std::abs(color.blue() - target.blue()) <= slack;
    };
    const QColor expected = composited ? QColor(Qt::white) : QColor(28, 28, 32);
    const bool asSeen = waitUntil(
        [&] {
            QCoreApplication::processEvents();
            screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            return screen.pixelColor(corner) == QColor(Qt::white) && near(screen.pixelColor(nearBall), expected);
        },
        30000);
    if (const QByteArray dir = qgetenv("VANTREL_TEST_SHOTS"); !dir.isEmpty())
        screen.save(QDir(QString::fromLocal8Bit(dir)).filePath(shotName));
    EXPECT_TRUE(asSeen) << "beside the orb: " << screen.pixelColor(corner).name().toStdString()
                        << ", just outside the ball: " << screen.pixelColor(nearBall).name().toStdString();

    // A click beside the orb, inside the panel's square, reaches the window under it.
    const QPoint beside = window->geometry().topLeft() + QPoint(40, 300);
    pointer.press(1, beside);
    pointer.release(1, beside);
    EXPECT_TRUE(waitUntil([&] { return backdrop.presses == 1; }, 30000)) << "the click beside the orb was taken";
    // A click on the icon reaches the icon, wherever the tray host has it now: its panel may
    // have been laid out again since the icon was embedded, and the orb then moves clear of the
    // icon's new place within a follow of the tray.
    QRect iconNow;
    QRect shownNow;
    const bool clear = waitUntil(
        [&] {
            iconNow = pointer.placeOf(icon->winId());
            shownNow = panel.orb()->shape().boundingRect().translated(pointer.placeOf(window->winId()).topLeft());
            return !iconNow.isEmpty() && !shownNow.intersects(iconNow);
        },
        30000);
    EXPECT_TRUE(clear) << "the orb covers the tray icon at " << iconNow.x() << "," << iconNow.y() << " (embedded at "
                       << iconPlace.x() << "," << iconPlace.y() << ")";
    pointer.press(1, iconNow.center());
    pointer.release(1, iconNow.center());
    EXPECT_TRUE(waitUntil([&] { return iconClicks == 1; }, 30000))
        << "the click on the tray icon did not reach it; icon at " << iconNow.x() << "," << iconNow.y() << " "
        << iconNow.width() << "x" << iconNow.height() << " (embedded at " << iconPlace.x() << "," << iconPlace.y()
        << "), orb window at " << window->geometry().x() << "," << window->geometry().y();
}

} // namespace TalkOrbX11Tests

using namespace TalkOrbX11Tests;

TEST(TalkOrbX11Side, NoBlackBoxAndTheTrayIconStaysClearWithoutACompositor)
{
    if (!onTraySide())
        GTEST_SKIP() << "started by TalkOrbX11.* on its own X server";
    // The compositing manager is read from the server each time.
    EXPECT_FALSE(DesktopCompositing::isActive());
    {
        StandInCompositor compositor;
        EXPECT_TRUE(DesktopCompositing::isActive());
    }
    EXPECT_FALSE(DesktopCompositing::isActive());
    checkOrbOnDesktop(false, QStringLiteral("talk-orb-no-compositor.png"));
}

TEST(TalkOrbX11Side, BlendedAndClearOfTheTrayUnderXcompmgr)
{
    if (!onTraySide())
        GTEST_SKIP() << "started by TalkOrbX11.* on its own X server";
    OwnedProcess compositor;
    compositor.setProcessChannelMode(QProcess::MergedChannels);
    compositor.start(QStringLiteral("xcompmgr"), { QStringLiteral("-n") }); // plain blending, no shadows
    ASSERT_TRUE(waitUntil([] { return DesktopCompositing::isActive(); }, 30000))
        << "xcompmgr did not take the screen: " << compositor.readAll().toStdString();
    checkOrbOnDesktop(true, QStringLiteral("talk-orb-xcompmgr.png"));
}

TEST(TalkOrbX11, NoBlackBoxAndTheTrayIconStaysClearWithoutACompositor)
{
    if (onTraySide())
        GTEST_SKIP() << "the tray's side runs the other test";
    runOnTrayDesktop(QStringLiteral("TalkOrbX11Side.NoBlackBoxAndTheTrayIconStaysClearWithoutACompositor"), true);
}

TEST(TalkOrbX11, BlendedAndClearOfTheTrayUnderXcompmgr)
{
    if (onTraySide())
        GTEST_SKIP() << "the tray's side runs the other test";
    if (QStandardPaths::findExecutable(QStringLiteral("xcompmgr")).isEmpty())
        VANTREL_MISSING_TOOL() << "needs xcompmgr (scripts/install-deps.sh)";
    runOnTrayDesktop(QStringLiteral("TalkOrbX11Side.BlendedAndClearOfTheTrayUnderXcompmgr"), true);
}
