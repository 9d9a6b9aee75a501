#include "HeadlessWayland.h"
#include "MissingTool.h"
#include "Vantrel/Platform/WaylandDecorations.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vantrel::WaylandDecorationsTests {
namespace {

TEST(WaylandDecorations, OnlyQtsWaylandPlatformFirstIsWayland)
{
    const std::pair<const char *, bool> cases[] = {
        { "wayland", true },
        { "wayland;xcb", true },
        { "wayland-egl", true },
        { "wayland:fonts=x", true },
        { "xcb;wayland", false },
        { "xcb", false },
        { "offscreen", false },
        { "", false },
        { "waylandish", false },
    };
    for (const auto &[platform, wayland] : cases)
        EXPECT_EQ(WaylandDecorations::waylandPlatformFirst(platform), wayland) << platform;
}

TEST(WaylandDecorations, NoCompositorIsNoAnswer)
{
    QTemporaryDir dir;
    EXPECT_EQ(
        WaylandDecorations::compositorGlobals((dir.path() + QStringLiteral("/wayland-9")).toUtf8()), std::nullopt);
}

// A real compositor: sway on its headless backend (under CTest's VantrelTests.WaylandDesktop).
TEST(WaylandDesktopFrames, SwayAnnouncesThatItDrawsFrames)
{
    if (qEnvironmentVariableIsEmpty("VANTREL_WAYLAND_DESKTOP_TESTS"))
        GTEST_SKIP() << "runs under CTest's VantrelTests.WaylandDesktop (VANTREL_WAYLAND_DESKTOP_TESTS)";
    test::HeadlessWayland desktop;
    if (!desktop.isRunning())
        VANTREL_MISSING_TOOL() << desktop.unavailableReason().toStdString();
    const QProcessEnvironment env = desktop.environment();
    const QByteArray socket = (env.value(QStringLiteral("XDG_RUNTIME_DIR")) + QLatin1Char('/')
        + env.value(QStringLiteral("WAYLAND_DISPLAY")))
                                  .toUtf8();
    const std::optional<QStringList> globals = WaylandDecorations::compositorGlobals(socket);
    ASSERT_TRUE(globals.has_value()) << desktop.logs().toStdString();
    EXPECT_TRUE(globals->contains(QStringLiteral("wl_compositor"))) << globals->join(u' ').toStdString();
    EXPECT_TRUE(WaylandDecorations::compositorDrawsFrames(*globals)) << globals->join(u' ').toStdString();
    EXPECT_FALSE(WaylandDecorations::compositorDrawsFrames(
        { QStringLiteral("wl_compositor"), QStringLiteral("xdg_wm_base"), QStringLiteral("wl_shm") }));
}

} // namespace
} // namespace vantrel::WaylandDecorationsTests
