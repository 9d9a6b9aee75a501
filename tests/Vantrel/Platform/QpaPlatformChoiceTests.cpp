#include "Vantrel/Platform/QpaPlatformChoice.h"

#include <gtest/gtest.h>

using namespace vantrel;

TEST(QpaPlatformChoice, ByTheSessionsEnvironment)
{
    struct Case
    {
        const char *what;
        SessionEnvironment environment; // session type, Wayland display, X display, user's platform
        std::optional<QByteArray> platform;
    };
    const Case cases[] = {
        { "GNOME or KDE on Wayland, with XWayland", { "wayland", "wayland-0", ":0", {} }, QByteArray("wayland;xcb") },
        { "a Wayland session without XWayland", { "wayland", "wayland-1", {}, {} }, QByteArray("wayland") },
        { "the session type in capitals", { "Wayland", "wayland-0", ":0", {} }, QByteArray("wayland;xcb") },
        { "the user forced X11 on Wayland", { "wayland", "wayland-0", ":0", "xcb" }, std::nullopt },
        { "the user forced Wayland on X11", { "x11", {}, ":0", "wayland" }, std::nullopt },
        { "an X11 session", { "x11", {}, ":0", {} }, std::nullopt },
        { "an X11 session that also sees a compositor", { "x11", "wayland-0", ":0", {} }, std::nullopt },
        { "a compositor started from a console", { "tty", "wayland-0", {}, {} }, QByteArray("wayland") },
        { "a Wayland session type whose display is gone", { "wayland", {}, ":0", {} }, std::nullopt },
        { "no display at all (a server, CI)", { "tty", {}, {}, {} }, QByteArray("offscreen") },
        { "no display, but the user chose", { {}, {}, {}, "minimal" }, std::nullopt },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(qpaPlatformFor(c.environment), c.platform) << c.what;
    }
}
