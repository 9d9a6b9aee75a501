#include "AgentWorkspaceConfig.h"

namespace vantrel::AgentWorkspaceConfig {

using protocol::AnyCodable;

std::optional<QString> workspace(const AnyCodable::Object &config)
{
    const auto agents = config.find(QStringLiteral("agents"));
    if (agents == config.end())
        return std::nullopt;
    const AnyCodable *defaults = agents->second.find(QStringLiteral("defaults"));
    const AnyCodable *value = defaults ? defaults->find(QStringLiteral("workspace")) : nullptr;
    if (!value || !value->isString())
        return std::nullopt;
    return value->asString();
}

void setWorkspace(AnyCodable::Object &config, const std::optional<QString> &workspace)
{
    AnyCodable::Object agents;
    if (const auto it = config.find(QStringLiteral("agents")); it != config.end() && it->second.isObject())
        agents = it->second.asObject();
    AnyCodable::Object defaults;
    if (const auto it = agents.find(QStringLiteral("defaults")); it != agents.end() && it->second.isObject())
        defaults = it->second.asObject();
    const QString trimmed = workspace.value_or(QString()).trimmed();
    if (trimmed.isEmpty())
        defaults.erase(QStringLiteral("workspace"));
    else
        defaults[QStringLiteral("workspace")] = AnyCodable(trimmed);
    agents[QStringLiteral("defaults")] = AnyCodable(std::move(defaults));
    config[QStringLiteral("agents")] = AnyCodable(std::move(agents));
}

} // namespace vantrel::AgentWorkspaceConfig
