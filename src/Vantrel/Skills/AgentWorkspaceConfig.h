#pragma once
// The workspace setting in the gateway's configuration: the text at
// agents.defaults.workspace. Changes nothing else in the dictionary.

#include "VantrelProtocol/AnyCodable.h"

#include <optional>

namespace vantrel::AgentWorkspaceConfig {

// The stored text exactly as stored, or nothing when a level is missing or of another kind.
std::optional<QString> workspace(const protocol::AnyCodable::Object &config);
// Stores the trimmed path, or removes the key (and the levels it leaves empty) when nothing
// is left of it.
void setWorkspace(protocol::AnyCodable::Object &config, const std::optional<QString> &workspace);

} // namespace vantrel::AgentWorkspaceConfig
