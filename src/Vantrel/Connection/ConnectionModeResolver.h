#pragma once
// Which connection mode is in effect: the gateway's configuration file first, then the
// application's user defaults. Never fails and writes nothing.
//
// The file's `gateway.mode` decides when it says local or remote. A remote URL without a mode
// means remote, except for a user who chose "Configure later" (the stored mode says
// unconfigured): their choice stands until they pick a mode.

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
// The stored mode says unconfigured: the user chose to configure later.
bool choseToConfigureLater(const UserDefaults &defaults);

} // namespace ConnectionModeResolver
} // namespace vantrel
