#pragma once
// A gateway connection for tests that talk to the development gateway on loopback: short
// channel time limits and retry spacing, no repairs wired to the rest of the app. Benchmarks
// and the screenshot tools use it too, with the channel's own timings.

#include "Vantrel/Connection/GatewayConnection.h"

#include <memory>

namespace vantrel::test {

// Unconfigured mode (every failure is thrown at once), no local gateway, no tunnels, no
// account; the channel's own timings.
GatewayConnection::Environment unwiredConnectionEnvironment();

// The same with channel timings short enough for tests. Tests override what they count.
GatewayConnection::Environment loopbackConnectionEnvironment();

// A connection whose provider always names this endpoint.
std::unique_ptr<GatewayConnection> loopbackConnection(const GatewayEndpointConfig &endpoint,
    GatewayConnection::Environment environment = loopbackConnectionEnvironment());

// A loopback WebSocket URL on which nothing listens, so connecting is refused.
QUrl refusedUrl();

} // namespace vantrel::test
