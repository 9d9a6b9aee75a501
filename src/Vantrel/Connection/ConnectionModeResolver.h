#pragma once
// Which connection mode is in effect: the gateway's configuration file first, then the
// application's user defaults. Never fails and writes nothing.

#include "Vantrel/Support/ConnectionMode.h"
#include "VantrelProtocol/AnyCodable.h"

namespace vantrel {

class UserDefaults;

struct EffectiveConnectionMode
{
    ConnectionMode mode = ConnectionMode::unconfigured;
};

namespace ConnectionModeResolver {

EffectiveConnectionMode resolve(const protocol::AnyCodable::Object &root, const UserDefaults &defaults);

} // namespace ConnectionModeResolver
} // namespace vantrel
