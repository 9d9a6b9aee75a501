#pragma once
// The app's connection mode and the rule that decides it from the configuration and the
// user defaults, as far as the gateway tool helpers need them.

#include "VantrelProtocol/AnyCodable.h"

#include <QString>

#include <optional>

namespace vantrel {

class DefaultsReader;

enum class ConnectionMode { unconfigured, local, cloud, remote };

QString connectionModeRawValue(ConnectionMode mode);
std::optional<ConnectionMode> connectionModeFromRawValue(const QString &raw);

// gateway.mode ("local"/"remote"), else a non-empty gateway.remote.url (remote), else the
// default "vantrel.connectionMode" (unknown values count as local), else local when
// "vantrel.onboardingSeen" is true, else unconfigured.
ConnectionMode resolveConnectionMode(const std::optional<protocol::AnyCodable::Object> &root,
                                     const DefaultsReader &defaults);

} // namespace vantrel
