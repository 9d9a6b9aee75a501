#pragma once
// The rule that decides the connection mode from the configuration and the user defaults,
// as far as the gateway tool helpers need it.

#include "Vantrel/Support/ConnectionMode.h"
#include "VantrelProtocol/AnyCodable.h"

#include <QString>

#include <optional>

namespace vantrel {

class DefaultsReader;

// gateway.mode ("local"/"remote"), else a non-empty gateway.remote.url (remote), else the
// default "vantrel.connectionMode" (unknown values count as local), else local when
// "vantrel.onboardingSeen" is true, else unconfigured.
ConnectionMode resolveConnectionMode(
    const std::optional<protocol::AnyCodable::Object> &root, const DefaultsReader &defaults);

} // namespace vantrel
