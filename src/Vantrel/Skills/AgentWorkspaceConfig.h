#pragma once
// The workspace setting of the gateway's configuration: agents.defaults.workspace.

#include "VantrelProtocol/AnyCodable.h"

#include <optional>

namespace vantrel::AgentWorkspaceConfig {

// The text at agents.defaults.workspace as stored; none when a level is missing or not of its type.
std::optional<QString> workspace(const protocol::AnyCodable::Object &config);
// Writes the trimmed path there (creating "agents" and "defaults", keeping their other keys), or
// removes the key for none or an empty path.
void setWorkspace(protocol::AnyCodable::Object &config, const std::optional<QString> &workspace);

} // namespace vantrel::AgentWorkspaceConfig
