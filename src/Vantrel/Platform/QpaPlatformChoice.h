#pragma once
// The Qt platform the app starts with, chosen from the session before the QGuiApplication
// exists.
//
// A Wayland session (XDG_SESSION_TYPE "wayland" with WAYLAND_DISPLAY set) gets Qt's Wayland
// platform, with X11 (XWayland) as the fallback when the Wayland plugin cannot start; a
// compositor without an X server beside it leaves only Wayland. A platform the user forced
// (QT_QPA_PLATFORM) is kept; no display at all means offscreen. Everything else keeps Qt's own
// choice (X11).

#include <QByteArray>

#include <optional>

namespace vantrel {

struct SessionEnvironment
{
    QByteArray sessionType; // XDG_SESSION_TYPE
    QByteArray waylandDisplay; // WAYLAND_DISPLAY
    QByteArray display; // DISPLAY
    QByteArray qpaPlatform; // QT_QPA_PLATFORM, as the user set it

    // The variables of this process.
    static SessionEnvironment current();
};

// The QT_QPA_PLATFORM value to set before the QGuiApplication is made; none keeps the user's
// choice or Qt's own. Pure.
std::optional<QByteArray> qpaPlatformFor(const SessionEnvironment &environment);

} // namespace vantrel
