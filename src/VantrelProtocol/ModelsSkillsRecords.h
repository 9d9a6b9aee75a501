#pragma once
// The models the gateway offers, the agent's skills and the catalog of tools.

#include "RecordCoding.h"
#include "TimeoutLimit.h"

namespace vantrel::protocol {

// One model of "models.list". Distinct from the chat model's own ModelChoice.
struct ModelChoice
{
    QString id;
    QString name;
    QString provider;
    std::optional<qint64> contextwindow;
    std::optional<bool> reasoning;
    VANTREL_RECORD(ModelChoice, VANTREL_FIELD("id", id), VANTREL_FIELD("name", name),
        VANTREL_FIELD("provider", provider), VANTREL_FIELD("contextWindow", contextwindow),
        VANTREL_FIELD("reasoning", reasoning))
};

struct ModelsListParams
{
    VANTREL_EMPTY_RECORD(ModelsListParams)
};

struct ModelsListResult
{
    QList<ModelChoice> models; // in the gateway's order
    VANTREL_RECORD(ModelsListResult, VANTREL_FIELD("models", models))
};

struct SkillsStatusParams
{
    std::optional<QString> agentid;
    VANTREL_RECORD(SkillsStatusParams, VANTREL_FIELD("agentId", agentid))
};

struct ToolsCatalogParams
{
    std::optional<QString> agentid;
    std::optional<bool> includeplugins;
    VANTREL_RECORD(
        ToolsCatalogParams, VANTREL_FIELD("agentId", agentid), VANTREL_FIELD("includePlugins", includeplugins))
};

struct ToolCatalogProfile
{
    AnyCodable id;
    QString label;
    VANTREL_RECORD(ToolCatalogProfile, VANTREL_FIELD("id", id), VANTREL_FIELD("label", label))
};

struct ToolCatalogEntry
{
    QString id;
    QString label;
    QString description;
    AnyCodable source;
    std::optional<QString> pluginid;
    std::optional<bool> optional;
    QList<AnyCodable> defaultprofiles;
    VANTREL_RECORD(ToolCatalogEntry, VANTREL_FIELD("id", id), VANTREL_FIELD("label", label),
        VANTREL_FIELD("description", description), VANTREL_FIELD("source", source), VANTREL_FIELD("pluginId", pluginid),
        VANTREL_FIELD("optional", optional), VANTREL_FIELD("defaultProfiles", defaultprofiles))
};

struct ToolCatalogGroup
{
    QString id;
    QString label;
    AnyCodable source;
    std::optional<QString> pluginid;
    QList<ToolCatalogEntry> tools;
    VANTREL_RECORD(ToolCatalogGroup, VANTREL_FIELD("id", id), VANTREL_FIELD("label", label),
        VANTREL_FIELD("source", source), VANTREL_FIELD("pluginId", pluginid), VANTREL_FIELD("tools", tools))
};

struct ToolsCatalogResult
{
    QString agentid;
    QList<ToolCatalogProfile> profiles;
    QList<ToolCatalogGroup> groups;
    VANTREL_RECORD(ToolsCatalogResult, VANTREL_FIELD("agentId", agentid), VANTREL_FIELD("profiles", profiles),
        VANTREL_FIELD("groups", groups))
};

struct SkillsBinsParams
{
    VANTREL_EMPTY_RECORD(SkillsBinsParams)
};

struct SkillsBinsResult
{
    QList<QString> bins;
    VANTREL_RECORD(SkillsBinsResult, VANTREL_FIELD("bins", bins))
};

struct SkillsInstallParams
{
    QString name;
    QString installid;
    std::optional<qint64> timeoutms;
    VANTREL_RECORD(SkillsInstallParams, VANTREL_FIELD("name", name), VANTREL_FIELD("installId", installid),
        VANTREL_FIELD("timeoutMs", timeoutms))
    std::optional<qint64> effectiveTimeoutMs() const { return timeoutLimitMs(timeoutms); }
};

struct SkillsUpdateParams
{
    QString skillkey;
    std::optional<bool> enabled;
    std::optional<QString> apikey;
    std::optional<AnyCodable::Object> env;
    VANTREL_RECORD(SkillsUpdateParams, VANTREL_FIELD("skillKey", skillkey), VANTREL_FIELD("enabled", enabled),
        VANTREL_FIELD("apiKey", apikey), VANTREL_FIELD("env", env))
};

} // namespace vantrel::protocol
