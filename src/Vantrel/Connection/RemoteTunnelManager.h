#pragma once
// The SSH control tunnel to a remote gateway, as the connection sees it. The tunnel itself
// comes with remote access; until a real owner is installed the shared instance has no tunnel
// and refuses to start one. Tests install a fake.

#include <QCoro/QCoroTask>
#include <QtGlobal>

#include <memory>
#include <optional>

namespace vantrel {

class RemoteTunnelManaging
{
public:
    virtual ~RemoteTunnelManaging() = default;
    // The local port of the running control tunnel, or nothing.
    virtual QCoro::Task<std::optional<quint16>> controlTunnelPortIfRunning() = 0;
    // Starts the control tunnel (or reuses a running one) and gives its local port; throws.
    virtual QCoro::Task<quint16> ensureControlTunnel() = 0;
    // Terminates the tunnel's process, if any, and forgets it.
    virtual QCoro::Task<void> stopAll() = 0;
};

namespace RemoteTunnelManager {
// The installed SharedInstance<RemoteTunnelManaging>, or the stand-in without tunnels.
RemoteTunnelManaging &shared();
} // namespace RemoteTunnelManager

} // namespace vantrel
