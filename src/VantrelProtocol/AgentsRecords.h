#pragma once
// The gateway's agents and the files of each agent's workspace.

#include "RecordCoding.h"

namespace vantrel::protocol {

struct AgentSummary
{
    QString id;
    std::optional<QString> name;
    std::optional<AnyCodable::Object> identity;
    VANTREL_RECORD(
        AgentSummary, VANTREL_FIELD("id", id), VANTREL_FIELD("name", name), VANTREL_FIELD("identity", identity))
};

struct AgentsCreateParams
{
    QString name;
    QString workspace;
    std::optional<QString> emoji;
    std::optional<QString> avatar;
    VANTREL_RECORD(AgentsCreateParams, VANTREL_FIELD("name", name), VANTREL_FIELD("workspace", workspace),
        VANTREL_FIELD("emoji", emoji), VANTREL_FIELD("avatar", avatar))
};

struct AgentsCreateResult
{
    bool ok = false;
    QString agentid;
    QString name;
    QString workspace;
    VANTREL_RECORD(AgentsCreateResult, VANTREL_FIELD("ok", ok), VANTREL_FIELD("agentId", agentid),
        VANTREL_FIELD("name", name), VANTREL_FIELD("workspace", workspace))
};

struct AgentsUpdateParams
{
    QString agentid;
    std::optional<QString> name;
    std::optional<QString> workspace;
    std::optional<QString> model;
    std::optional<QString> avatar;
    VANTREL_RECORD(AgentsUpdateParams, VANTREL_FIELD("agentId", agentid), VANTREL_FIELD("name", name),
        VANTREL_FIELD("workspace", workspace), VANTREL_FIELD("model", model), VANTREL_FIELD("avatar", avatar))
};

struct AgentsUpdateResult
{
    bool ok = false;
    QString agentid;
    VANTREL_RECORD(AgentsUpdateResult, VANTREL_FIELD("ok", ok), VANTREL_FIELD("agentId", agentid))
};

struct AgentsDeleteParams
{
    QString agentid;
    std::optional<bool> deletefiles;
    VANTREL_RECORD(AgentsDeleteParams, VANTREL_FIELD("agentId", agentid), VANTREL_FIELD("deleteFiles", deletefiles))
};

struct AgentsDeleteResult
{
    bool ok = false;
    QString agentid;
    qint64 removedbindings = 0;
    VANTREL_RECORD(AgentsDeleteResult, VANTREL_FIELD("ok", ok), VANTREL_FIELD("agentId", agentid),
        VANTREL_FIELD("removedBindings", removedbindings))
};

struct AgentsFileEntry
{
    QString name;
    QString path;
    bool missing = false;
    std::optional<qint64> size;
    std::optional<qint64> updatedatms;
    std::optional<QString> content;
    VANTREL_RECORD(AgentsFileEntry, VANTREL_FIELD("name", name), VANTREL_FIELD("path", path),
        VANTREL_FIELD("missing", missing), VANTREL_FIELD("size", size), VANTREL_FIELD("updatedAtMs", updatedatms),
        VANTREL_FIELD("content", content))
};

struct AgentsFilesListParams
{
    QString agentid;
    VANTREL_RECORD(AgentsFilesListParams, VANTREL_FIELD("agentId", agentid))
};

struct AgentsFilesListResult
{
    QString agentid;
    QString workspace;
    QList<AgentsFileEntry> files;
    VANTREL_RECORD(AgentsFilesListResult, VANTREL_FIELD("agentId", agentid), VANTREL_FIELD("workspace", workspace),
        VANTREL_FIELD("files", files))
};

struct AgentsFilesGetParams
{
    QString agentid;
    QString name;
    VANTREL_RECORD(AgentsFilesGetParams, VANTREL_FIELD("agentId", agentid), VANTREL_FIELD("name", name))
};

struct AgentsFilesGetResult
{
    QString agentid;
    QString workspace;
    AgentsFileEntry file;
    VANTREL_RECORD(AgentsFilesGetResult, VANTREL_FIELD("agentId", agentid), VANTREL_FIELD("workspace", workspace),
        VANTREL_FIELD("file", file))
};

struct AgentsFilesSetParams
{
    QString agentid;
    QString name;
    QString content;
    VANTREL_RECORD(AgentsFilesSetParams, VANTREL_FIELD("agentId", agentid), VANTREL_FIELD("name", name),
        VANTREL_FIELD("content", content))
};

struct AgentsFilesSetResult
{
    bool ok = false;
    QString agentid;
    QString workspace;
    AgentsFileEntry file;
    VANTREL_RECORD(AgentsFilesSetResult, VANTREL_FIELD("ok", ok), VANTREL_FIELD("agentId", agentid),
        VANTREL_FIELD("workspace", workspace), VANTREL_FIELD("file", file))
};

struct AgentsListParams
{
    VANTREL_EMPTY_RECORD(AgentsListParams)
};

struct AgentsListResult
{
    QString defaultid;
    QString mainkey;
    AnyCodable scope;
    QList<AgentSummary> agents;
    VANTREL_RECORD(AgentsListResult, VANTREL_FIELD("defaultId", defaultid), VANTREL_FIELD("mainKey", mainkey),
        VANTREL_FIELD("scope", scope), VANTREL_FIELD("agents", agents))
};

} // namespace vantrel::protocol
