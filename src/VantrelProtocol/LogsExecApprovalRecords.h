#pragma once
// Reading the gateway's log, and the command-approval files and requests. Distinct from the
// app's own approvals snapshot.

#include "RecordCoding.h"
#include "TimeoutLimit.h"

namespace vantrel::protocol {

struct LogsTailParams
{
    std::optional<qint64> cursor;
    std::optional<qint64> limit;
    std::optional<qint64> maxbytes;
    VANTREL_RECORD(LogsTailParams, VANTREL_FIELD("cursor", cursor), VANTREL_FIELD("limit", limit),
        VANTREL_FIELD("maxBytes", maxbytes))
};

struct LogsTailResult
{
    QString file;
    qint64 cursor = 0;
    qint64 size = 0;
    QList<QString> lines;
    std::optional<bool> truncated;
    std::optional<bool> reset;
    VANTREL_RECORD(LogsTailResult, VANTREL_FIELD("file", file), VANTREL_FIELD("cursor", cursor),
        VANTREL_FIELD("size", size), VANTREL_FIELD("lines", lines), VANTREL_FIELD("truncated", truncated),
        VANTREL_FIELD("reset", reset))
};

struct ExecApprovalsGetParams
{
    VANTREL_EMPTY_RECORD(ExecApprovalsGetParams)
};

struct ExecApprovalsSetParams
{
    AnyCodable::Object file;
    std::optional<QString> basehash;
    VANTREL_RECORD(ExecApprovalsSetParams, VANTREL_FIELD("file", file), VANTREL_FIELD("baseHash", basehash))
};

struct ExecApprovalsNodeGetParams
{
    QString nodeid;
    VANTREL_RECORD(ExecApprovalsNodeGetParams, VANTREL_FIELD("nodeId", nodeid))
};

struct ExecApprovalsNodeSetParams
{
    QString nodeid;
    AnyCodable::Object file;
    std::optional<QString> basehash;
    VANTREL_RECORD(ExecApprovalsNodeSetParams, VANTREL_FIELD("nodeId", nodeid), VANTREL_FIELD("file", file),
        VANTREL_FIELD("baseHash", basehash))
};

struct ExecApprovalsSnapshot
{
    QString path;
    bool exists = false;
    QString hash;
    AnyCodable::Object file;
    VANTREL_RECORD(ExecApprovalsSnapshot, VANTREL_FIELD("path", path), VANTREL_FIELD("exists", exists),
        VANTREL_FIELD("hash", hash), VANTREL_FIELD("file", file))
};

// One command waiting for approval.
struct ExecApprovalRequestParams
{
    std::optional<QString> id;
    std::optional<QString> command;
    std::optional<QList<QString>> commandargv;
    std::optional<AnyCodable::Object> systemrunplan;
    std::optional<AnyCodable::Object> env;
    std::optional<AnyCodable> cwd;
    std::optional<AnyCodable> nodeid;
    std::optional<AnyCodable> host;
    std::optional<AnyCodable> security;
    std::optional<AnyCodable> ask;
    std::optional<AnyCodable> agentid;
    std::optional<AnyCodable> resolvedpath;
    std::optional<AnyCodable> sessionkey;
    std::optional<AnyCodable> turnsourcechannel;
    std::optional<AnyCodable> turnsourceto;
    std::optional<AnyCodable> turnsourceaccountid;
    std::optional<AnyCodable> turnsourcethreadid;
    std::optional<qint64> timeoutms;
    std::optional<bool> twophase;
    VANTREL_RECORD(ExecApprovalRequestParams, VANTREL_FIELD("id", id), VANTREL_FIELD("command", command),
        VANTREL_FIELD("commandArgv", commandargv), VANTREL_FIELD("systemRunPlan", systemrunplan),
        VANTREL_FIELD("env", env), VANTREL_FIELD("cwd", cwd), VANTREL_FIELD("nodeId", nodeid),
        VANTREL_FIELD("host", host), VANTREL_FIELD("security", security), VANTREL_FIELD("ask", ask),
        VANTREL_FIELD("agentId", agentid), VANTREL_FIELD("resolvedPath", resolvedpath),
        VANTREL_FIELD("sessionKey", sessionkey), VANTREL_FIELD("turnSourceChannel", turnsourcechannel),
        VANTREL_FIELD("turnSourceTo", turnsourceto), VANTREL_FIELD("turnSourceAccountId", turnsourceaccountid),
        VANTREL_FIELD("turnSourceThreadId", turnsourcethreadid), VANTREL_FIELD("timeoutMs", timeoutms),
        VANTREL_FIELD("twoPhase", twophase))
    // The time left for the decision; absent means the prompter's own default.
    std::optional<qint64> effectiveTimeoutMs() const { return timeoutLimitMs(timeoutms); }
};

// Parameters of "exec.approval.resolve".
struct ExecApprovalResolveParams
{
    QString id;
    QString decision; // "allow-once", "allow-always" or "deny"
    VANTREL_RECORD(ExecApprovalResolveParams, VANTREL_FIELD("id", id), VANTREL_FIELD("decision", decision))
};

} // namespace vantrel::protocol
