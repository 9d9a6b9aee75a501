#include "Vantrel/Platform/SessionType.h"

#include <QGuiApplication>

namespace vantrel {

bool isWaylandSession()
{
    const QString platform
        = qobject_cast<QGuiApplication *>(QCoreApplication::instance()) ? QGuiApplication::platformName() : QString();
    return isWaylandSession(platform, QProcessEnvironment::systemEnvironment());
}

bool isWaylandSession(const QString &platformName, const QProcessEnvironment &environment)
{
    if (platformName.startsWith(QLatin1String("wayland")))
        return true;
    // Offscreen and the other virtual platforms draw nowhere: only a real platform (xcb) can sit
    // on a Wayland desktop through XWayland.
    if (platformName != QLatin1String("xcb") && !platformName.isEmpty())
        return false;
    return !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty()
        || environment.value(QStringLiteral("XDG_SESSION_TYPE")).compare(QLatin1String("wayland"), Qt::CaseInsensitive)
        == 0;
}

} // namespace vantrel
