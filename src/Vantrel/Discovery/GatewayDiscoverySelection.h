#pragma once
// Turning a discovered gateway into the remote connection settings: its SSH target and direct
// URL, the transport that suits it, the preferred gateway remembered in the user defaults, and
// applying a pick to the app state and the configuration file.

#include "Vantrel/Connection/GatewayDiscoveryPreferences.h"
#include "VantrelDiscovery/DiscoveredGateway.h"

#include "Vantrel/Support/ConnectionMode.h"

#include <functional>
#include <memory>
#include <optional>

namespace vantrel {

class AppState;
class UserDefaults;

namespace GatewayDiscoveryHelpers {

// The MagicDNS domain under which Tailscale names tailnet machines.
inline const QString tailnetDomainSuffix = QStringLiteral(".ts.net");

std::optional<QString> resolvedServiceHost(const DiscoveredGateway &gateway);
// login@host[:port]; none without a host, or when the SSH target parser would not read back
// the same host and port (an IPv6 literal, a host that looks like an option).
std::optional<QString> sshTarget(const DiscoveredGateway &gateway, const QString &loginName);
std::optional<QString> sshTarget(const DiscoveredGateway &gateway);
// ws:// for this machine, else wss://; the port is left out only when it is the scheme's
// default; IPv6 literals are bracketed. None for an unusable host or port.
std::optional<QString> directGatewayUrl(
    const std::optional<QString> &serviceHost, const std::optional<qint64> &servicePort);
bool isLoopbackHost(const QString &host);

} // namespace GatewayDiscoveryHelpers

namespace GatewayDiscoverySelectionSupport {

// The configuration file's remote URL; the defaults write the real file.
struct ConfigWriter
{
    std::function<void(const QString &host, qint64 port)> setRemoteGatewayUrl;
    std::function<void()> clearRemoteGatewayUrl;
};
ConfigWriter liveConfigWriter();

RemoteTransport preferredTransport(const DiscoveredGateway &gateway, RemoteTransport current);
// Main thread. Does not store the preferred id or change the connection mode.
void applyRemoteSelection(const DiscoveredGateway &gateway, AppState &state,
    const ConfigWriter &config = liveConfigWriter(), const std::function<QString()> &loginName = {});

} // namespace GatewayDiscoverySelectionSupport
} // namespace vantrel
