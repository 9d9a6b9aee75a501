#pragma once
// Automation on a Wayland session, where the X server's XTEST reaches only XWayland's own
// windows: granted when the desktop portal's RemoteDesktop interface offers keyboard input
// (its AvailableDeviceTypes has the keyboard bit). The portal asks the user itself when input
// is sent through it; whether it may is the desktop's setting, so nothing is requested here.
//
// Made with `remember`, the answer is kept until the portal service changes owner on the bus.

#include "DBusPermissionBackends.h"

namespace vantrel {

class RemoteDesktopPermissionBackend final : public PermissionBackend
{
public:
    explicit RemoteDesktopPermissionBackend(QDBusConnection connection, int timeoutMs = 3000, bool remember = false);

    QCoro::Task<bool> granted() override;
    std::optional<bool> knownAnswer() const override { return m_remembered ? m_remembered->answer() : std::nullopt; }

private:
    QDBusConnection m_connection;
    int m_timeoutMs;
    std::shared_ptr<RememberedAnswer> m_remembered;
};

} // namespace vantrel
