#include "QpaPlatformChoice.h"

namespace vantrel {

SessionEnvironment SessionEnvironment::current()
{
    return { qgetenv("XDG_SESSION_TYPE"), qgetenv("WAYLAND_DISPLAY"), qgetenv("DISPLAY"), qgetenv("QT_QPA_PLATFORM") };
}

std::optional<QByteArray> qpaPlatformFor(const SessionEnvironment &environment)
{
    if (!environment.qpaPlatform.isEmpty())
        return std::nullopt;
    if (environment.display.isEmpty() && environment.waylandDisplay.isEmpty())
        return QByteArray("offscreen");
    if (environment.sessionType.trimmed().toLower() == "wayland" && !environment.waylandDisplay.isEmpty()) {
        // Qt tries the names in turn: XWayland carries the app when the Wayland plugin is
        // missing or cannot reach the compositor.
        return environment.display.isEmpty() ? QByteArray("wayland") : QByteArray("wayland;xcb");
    }
    if (environment.display.isEmpty())
        return QByteArray("wayland");
    return std::nullopt;
}

} // namespace vantrel
