#pragma once
// Parameters of the session methods: list, preview, resolve, patch, reset, delete, compact
// and usage.

#include "RecordCoding.h"

namespace vantrel::protocol {

struct SessionsListParams
{
    std::optional<qint64> limit;
    std::optional<qint64> activeminutes;
    std::optional<bool> includeglobal;
    std::optional<bool> includeunknown;
    std::optional<bool> includederivedtitles;
    std::optional<bool> includelastmessage;
    std::optional<QString> label;
    std::optional<QString> spawnedby;
    std::optional<QString> agentid;
    std::optional<QString> search;
    VANTREL_RECORD(SessionsListParams, VANTREL_FIELD("limit", limit), VANTREL_FIELD("activeMinutes", activeminutes),
        VANTREL_FIELD("includeGlobal", includeglobal), VANTREL_FIELD("includeUnknown", includeunknown),
        VANTREL_FIELD("includeDerivedTitles", includederivedtitles),
        VANTREL_FIELD("includeLastMessage", includelastmessage), VANTREL_FIELD("label", label),
        VANTREL_FIELD("spawnedBy", spawnedby), VANTREL_FIELD("agentId", agentid), VANTREL_FIELD("search", search))
};

struct SessionsPreviewParams
{
    QList<QString> keys;
    std::optional<qint64> limit;
    std::optional<qint64> maxchars;
    VANTREL_RECORD(SessionsPreviewParams, VANTREL_FIELD("keys", keys), VANTREL_FIELD("limit", limit),
        VANTREL_FIELD("maxChars", maxchars))
};

struct SessionsResolveParams
{
    std::optional<QString> key;
    std::optional<QString> sessionid;
    std::optional<QString> label;
    std::optional<QString> agentid;
    std::optional<QString> spawnedby;
    std::optional<bool> includeglobal;
    std::optional<bool> includeunknown;
    VANTREL_RECORD(SessionsResolveParams, VANTREL_FIELD("key", key), VANTREL_FIELD("sessionId", sessionid),
        VANTREL_FIELD("label", label), VANTREL_FIELD("agentId", agentid), VANTREL_FIELD("spawnedBy", spawnedby),
        VANTREL_FIELD("includeGlobal", includeglobal), VANTREL_FIELD("includeUnknown", includeunknown))
};

// A setting held as a JSON null is written as null, which clears it on the gateway.
struct SessionsPatchParams
{
    QString key;
    std::optional<AnyCodable> label;
    std::optional<AnyCodable> thinkinglevel;
    std::optional<AnyCodable> fastmode;
    std::optional<AnyCodable> verboselevel;
    std::optional<AnyCodable> reasoninglevel;
    std::optional<AnyCodable> responseusage;
    std::optional<AnyCodable> elevatedlevel;
    std::optional<AnyCodable> exechost;
    std::optional<AnyCodable> execsecurity;
    std::optional<AnyCodable> execask;
    std::optional<AnyCodable> execnode;
    std::optional<AnyCodable> model;
    std::optional<AnyCodable> spawnedby;
    std::optional<AnyCodable> spawnedworkspacedir;
    std::optional<AnyCodable> spawndepth;
    std::optional<AnyCodable> subagentrole;
    std::optional<AnyCodable> subagentcontrolscope;
    std::optional<AnyCodable> sendpolicy;
    std::optional<AnyCodable> groupactivation;
    VANTREL_RECORD(SessionsPatchParams, VANTREL_FIELD("key", key), VANTREL_FIELD("label", label),
        VANTREL_FIELD("thinkingLevel", thinkinglevel), VANTREL_FIELD("fastMode", fastmode),
        VANTREL_FIELD("verboseLevel", verboselevel), VANTREL_FIELD("reasoningLevel", reasoninglevel),
        VANTREL_FIELD("responseUsage", responseusage), VANTREL_FIELD("elevatedLevel", elevatedlevel),
        VANTREL_FIELD("execHost", exechost), VANTREL_FIELD("execSecurity", execsecurity),
        VANTREL_FIELD("execAsk", execask), VANTREL_FIELD("execNode", execnode), VANTREL_FIELD("model", model),
        VANTREL_FIELD("spawnedBy", spawnedby), VANTREL_FIELD("spawnedWorkspaceDir", spawnedworkspacedir),
        VANTREL_FIELD("spawnDepth", spawndepth), VANTREL_FIELD("subagentRole", subagentrole),
        VANTREL_FIELD("subagentControlScope", subagentcontrolscope), VANTREL_FIELD("sendPolicy", sendpolicy),
        VANTREL_FIELD("groupActivation", groupactivation))
};

struct SessionsResetParams
{
    QString key;
    std::optional<AnyCodable> reason;
    VANTREL_RECORD(SessionsResetParams, VANTREL_FIELD("key", key), VANTREL_FIELD("reason", reason))
};

struct SessionsDeleteParams
{
    QString key;
    std::optional<bool> deletetranscript;
    std::optional<bool> emitlifecyclehooks;
    VANTREL_RECORD(SessionsDeleteParams, VANTREL_FIELD("key", key), VANTREL_FIELD("deleteTranscript", deletetranscript),
        VANTREL_FIELD("emitLifecycleHooks", emitlifecyclehooks))
};

struct SessionsCompactParams
{
    QString key;
    std::optional<qint64> maxlines;
    VANTREL_RECORD(SessionsCompactParams, VANTREL_FIELD("key", key), VANTREL_FIELD("maxLines", maxlines))
};

struct SessionsUsageParams
{
    std::optional<QString> key;
    std::optional<QString> startdate;
    std::optional<QString> enddate;
    std::optional<AnyCodable> mode;
    std::optional<QString> utcoffset;
    std::optional<qint64> limit;
    std::optional<bool> includecontextweight;
    VANTREL_RECORD(SessionsUsageParams, VANTREL_FIELD("key", key), VANTREL_FIELD("startDate", startdate),
        VANTREL_FIELD("endDate", enddate), VANTREL_FIELD("mode", mode), VANTREL_FIELD("utcOffset", utcoffset),
        VANTREL_FIELD("limit", limit), VANTREL_FIELD("includeContextWeight", includecontextweight))
};

} // namespace vantrel::protocol
