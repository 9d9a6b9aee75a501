#pragma once
// Which kind of desktop session the app runs in, for the places that take a different road on
// Wayland (screen capture through the portals, where X tools would see only XWayland windows).
//
// A Wayland session is one where the app itself runs on Qt's Wayland platform, or where the
// session names a Wayland compositor (WAYLAND_DISPLAY, or XDG_SESSION_TYPE "wayland") even
// though the app was started on X through XWayland.

#include <QProcessEnvironment>
#include <QString>

namespace vantrel {

// This process's session: the running application's platform and the environment.
bool isWaylandSession();
// The rule itself, for tests: `platformName` as QGuiApplication::platformName() gives it.
bool isWaylandSession(const QString &platformName, const QProcessEnvironment &environment);

} // namespace vantrel
