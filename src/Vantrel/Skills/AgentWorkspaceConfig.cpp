#include "Vantrel/Skills/AgentWorkspaceConfig.h"

namespace vantrel::AgentWorkspaceConfig {

using protocol::AnyCodable;

std::optional<QString> workspace(const AnyCodable::Object &config)
{
    const auto agents = config.find(QStringLiteral("agents"));
    if (agents == config.end() || !agents->second.isObject())
        return std::nullopt;
    const AnyCodable *defaults = agents->second.find(QStringLiteral("defaults"));
    if (!defaults || !defaults->isObject())
        return std::nullopt;
    const AnyCodable *value = defaults->find(QStringLiteral("workspace"));
    if (!value || !value->isString())
        return std::nullopt;
    return value->asString();
}

void setWorkspace(AnyCodable::Object &config, const std::optional<QString> &workspace)
{
    const auto objectAt = [](const AnyCodable::Object &in, const QString &key) {
        const auto it = in.find(key);
        return it != in.end() && it->second.isObject() ? it->second.asObject() : AnyCodable::Object {};
    };
    AnyCodable::Object agents = objectAt(config, QStringLiteral("agents"));
    AnyCodable::Object defaults = objectAt(agents, QStringLiteral("defaults"));
    const QString trimmed = workspace ? workspace->trimmed() : QString();
    if (!trimmed.isEmpty())
        defaults.insert_or_assign(QStringLiteral("workspace"), AnyCodable(trimmed));
    else
        defaults.erase(QStringLiteral("workspace"));
    if (defaults.empty())
        agents.erase(QStringLiteral("defaults"));
    else
        agents.insert_or_assign(QStringLiteral("defaults"), AnyCodable(std::move(defaults)));
    if (agents.empty())
        config.erase(QStringLiteral("agents"));
    else
        config.insert_or_assign(QStringLiteral("agents"), AnyCodable(std::move(agents)));
}

} // namespace vantrel::AgentWorkspaceConfig
