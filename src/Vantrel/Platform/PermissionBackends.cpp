#include "PermissionBackend.h"

#include "DBusPermissionBackends.h"
#include "MediaDevicePermissionBackend.h"
#include "PositioningPermissionBackend.h"
#include "RemoteDesktopPermissionBackend.h"
#include "SessionType.h"
#include "SpeechModelPermissionBackend.h"
#include "X11PermissionBackend.h"
#include "XdgDesktopPortal.h"

namespace vantrel {

std::shared_ptr<PermissionBackend> PermissionBackends::get(Capability capability) const
{
    const auto it = byCapability.find(capability);
    return it == byCapability.end() ? nullptr : it->second;
}

PermissionBackends PermissionBackends::live()
{
    PermissionBackends out;
    const QDBusConnection session = QDBusConnection::sessionBus();
    // On Wayland the desktop asks the user at each recording: what can be read is whether its
    // portal is there to ask.
    std::shared_ptr<PermissionBackend> screenRecording = isWaylandSession()
        ? std::shared_ptr<PermissionBackend>(
            std::make_shared<PortalPermissionBackend>(session, XdgDesktopPortal::screenCastInterface, 3000, true))
        : std::make_shared<X11PermissionBackend>(X11PermissionBackend::Check::displayOpen);
    // Automation is synthetic input: the X server's XTEST extension on X11; on Wayland what the
    // RemoteDesktop portal offers (XWayland's XTEST reaches only XWayland's own windows).
    std::shared_ptr<PermissionBackend> automation;
    if (isWaylandSession())
        automation = std::make_shared<RemoteDesktopPermissionBackend>(session, 3000, true);
    else
        automation = std::make_shared<X11PermissionBackend>(X11PermissionBackend::Check::xtestPresent);
    out.byCapability = {
        { Capability::appleScript, automation },
        { Capability::notifications,
            std::make_shared<DBusServicePermissionBackend>(
                session, QStringLiteral("org.freedesktop.Notifications"), 3000, true) },
        { Capability::accessibility, std::make_shared<AtSpiPermissionBackend>(session, 3000, true) },
        { Capability::screenRecording, screenRecording },
        { Capability::microphone,
            std::make_shared<MediaDevicePermissionBackend>(MediaDevicePermissionBackend::Kind::audioInput, true) },
        { Capability::speechRecognition,
            std::make_shared<SpeechModelPermissionBackend>(SpeechModelPermissionBackend::defaultModelFolder(),
                SpeechModelPermissionBackend::defaultRequiredFiles(), true) },
        { Capability::camera,
            std::make_shared<MediaDevicePermissionBackend>(MediaDevicePermissionBackend::Kind::videoInput, true) },
        { Capability::location,
            std::make_shared<PositioningPermissionBackend>(PositioningPermissionBackend::defaultSource(), 3000,
                PositioningPermissionBackend::locationSettingsChange(),
                PositioningPermissionBackend::allowedWithoutBus(QDBusConnection::systemBus())) },
    };
    return out;
}

} // namespace vantrel
