#pragma once
// Resolves how a tool call is shown: emoji, title, label, verb and detail. The configuration
// comes from the kit's resource tool-display.json, read once per process; when that is
// missing or invalid the built-in configuration applies. Never fails; any thread.

#include "ToolDisplayConfig.h"
#include "ToolDisplaySummary.h"

#include "VantrelProtocol/AnyCodable.h"

namespace vantrel::ToolDisplayRegistry {

ToolDisplaySummary resolve(const std::optional<QString> &name, const std::optional<protocol::AnyCodable> &args,
    const std::optional<QString> &meta);
// The same against a given configuration.
ToolDisplaySummary resolve(const ToolDisplayConfig &config, const std::optional<QString> &name,
    const std::optional<protocol::AnyCodable> &args, const std::optional<QString> &meta);

// The configuration in use (loaded on first call), the built-in one, and the decoding of a
// file's bytes (nothing when they do not decode).
const ToolDisplayConfig &config();
ToolDisplayConfig builtInConfig();
std::optional<ToolDisplayConfig> decodeConfig(const QByteArray &json);

// The pieces of resolving, exposed for the views that show single values.
std::optional<QString> renderValue(const protocol::AnyCodable &value);
QString titleFromName(const QString &name);

} // namespace vantrel::ToolDisplayRegistry
