#pragma once
// What one pass of the node registration loop depends on, read cheaply: the stamps of the files
// it reads (the configuration and the gateway service's unit), how often the settings and the
// process environment changed, the connection mode, the endpoint store's state, this machine's
// tailnet address and the permission answers the backends keep. When a reading equals the one
// taken before a pass that connected, that pass would resolve, advertise and connect exactly as
// before (the session keeps its connection), so the loop leaves out its work.
//
// A reading is absent when it cannot vouch for that, and the pass then runs in full:
// - a file changed within the last two seconds: file times have the kernel's coarse tick, so a
//   second write in the same tick may leave the stamp as it was (FileStamp::isSettled);
// - a permission that only a question can answer;
// - a remote endpoint through the SSH tunnel, whose port only the tunnel's process knows.
//
// Main thread.

#include "Vantrel/Connection/GatewayEndpointState.h"
#include "Vantrel/Permissions/PermissionStatus.h"
#include "Vantrel/Platform/FileStamp.h"
#include "Vantrel/Support/ConnectionMode.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vantrel {

class UserDefaults;

struct NodePassInputs
{
    std::optional<FileStamp> configFile; // none: no file
    std::optional<FileStamp> serviceUnit; // none: no unit
    quint64 settings = 0;
    quint64 environment = 0;
    ConnectionMode mode = ConnectionMode::unconfigured;
    GatewayEndpointState endpoint = GatewayEndpointState::unavailable(ConnectionMode::unconfigured, {});
    std::optional<QString> tailnetAddress;
    PermissionStatusMap permissions;

    bool operator==(const NodePassInputs &other) const = default;

    // Where the reading comes from; every member must be set (live() sets the app's).
    struct Sources
    {
        std::function<QString()> configPath;
        std::function<QString()> serviceUnitPath;
        // Grows with every change of the settings the pass reads (camera, location, connection,
        // hosted gateway): changesOf() counts them.
        std::function<quint64()> settingsGeneration;
        std::function<quint64()> environmentGeneration;
        // Each none when there is nobody to ask yet.
        std::function<std::optional<ConnectionMode>()> mode;
        std::function<std::optional<GatewayEndpointState>()> endpoint;
        std::function<std::optional<QString>()> tailnetAddress;
        // The answers status() would give, or none when a backend would have to ask.
        std::function<std::optional<PermissionStatusMap>()> permissions;
        // Whether the remote mode reaches the gateway through the SSH tunnel.
        std::function<bool()> remoteThroughTunnel;
        std::function<qint64()> nowMs;

        static Sources live();
    };

    static std::optional<NodePassInputs> read(const Sources &sources);
    // A count of the changes of `defaults` from now on (its keys set or removed).
    static std::function<quint64()> changesOf(const std::shared_ptr<UserDefaults> &defaults);
};

} // namespace vantrel
