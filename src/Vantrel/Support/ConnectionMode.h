#pragma once
// The connection modes and remote transports of the application state, with their raw values.

#include <QString>

#include <optional>

namespace vantrel {

enum class ConnectionMode { unconfigured, local, cloud, remote };
enum class RemoteTransport { ssh, direct };

QString rawValue(ConnectionMode mode);
QString rawValue(RemoteTransport transport);
// Exact raw values only; any other text gives nothing.
std::optional<ConnectionMode> connectionModeFromRaw(const QString &raw);
std::optional<RemoteTransport> remoteTransportFromRaw(const QString &raw);

} // namespace vantrel
