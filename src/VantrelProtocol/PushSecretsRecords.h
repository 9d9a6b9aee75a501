#pragma once
// Push-notification test and configuration-secrets records.

#include "RecordCoding.h"

namespace vantrel::protocol {

struct PushTestParams
{
    QString nodeid;
    std::optional<QString> title;
    std::optional<QString> body;
    std::optional<QString> environment;
    VANTREL_RECORD(PushTestParams, VANTREL_FIELD("nodeId", nodeid), VANTREL_FIELD("title", title),
        VANTREL_FIELD("body", body), VANTREL_FIELD("environment", environment))
};

struct PushTestResult
{
    bool ok = false;
    qint64 status = 0;
    std::optional<QString> apnsid;
    std::optional<QString> reason;
    QString tokensuffix;
    QString topic;
    QString environment;
    QString transport;
    VANTREL_RECORD(PushTestResult, VANTREL_FIELD("ok", ok), VANTREL_FIELD("status", status),
        VANTREL_FIELD("apnsId", apnsid), VANTREL_FIELD("reason", reason), VANTREL_FIELD("tokenSuffix", tokensuffix),
        VANTREL_FIELD("topic", topic), VANTREL_FIELD("environment", environment), VANTREL_FIELD("transport", transport))
};

struct SecretsReloadParams
{
    VANTREL_EMPTY_RECORD(SecretsReloadParams)
};

struct SecretsResolveParams
{
    QString commandname;
    QList<QString> targetids;
    VANTREL_RECORD(
        SecretsResolveParams, VANTREL_FIELD("commandName", commandname), VANTREL_FIELD("targetIds", targetids))
};

struct SecretsResolveAssignment
{
    std::optional<QString> path;
    QList<QString> pathsegments;
    AnyCodable value;
    VANTREL_RECORD(SecretsResolveAssignment, VANTREL_FIELD("path", path), VANTREL_FIELD("pathSegments", pathsegments),
        VANTREL_FIELD("value", value))
};

struct SecretsResolveResult
{
    std::optional<bool> ok;
    std::optional<QList<SecretsResolveAssignment>> assignments;
    std::optional<QList<QString>> diagnostics;
    std::optional<QList<QString>> inactiverefpaths;
    VANTREL_RECORD(SecretsResolveResult, VANTREL_FIELD("ok", ok), VANTREL_FIELD("assignments", assignments),
        VANTREL_FIELD("diagnostics", diagnostics), VANTREL_FIELD("inactiveRefPaths", inactiverefpaths))
};

} // namespace vantrel::protocol
