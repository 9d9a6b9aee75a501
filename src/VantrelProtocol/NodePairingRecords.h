#pragma once
// Node pairing requests and decisions, node tokens, renaming, listing and description.

#include "RecordCoding.h"

namespace vantrel::protocol {

struct NodePairRequestParams
{
    QString nodeid;
    std::optional<QString> displayname;
    std::optional<QString> platform;
    std::optional<QString> version;
    std::optional<QString> coreversion;
    std::optional<QString> uiversion;
    std::optional<QString> devicefamily;
    std::optional<QString> modelidentifier;
    std::optional<QList<QString>> caps;
    std::optional<QList<QString>> commands;
    std::optional<QString> remoteip;
    std::optional<bool> silent;
    VANTREL_RECORD(NodePairRequestParams, VANTREL_FIELD("nodeId", nodeid), VANTREL_FIELD("displayName", displayname),
        VANTREL_FIELD("platform", platform), VANTREL_FIELD("version", version),
        VANTREL_FIELD("coreVersion", coreversion), VANTREL_FIELD("uiVersion", uiversion),
        VANTREL_FIELD("deviceFamily", devicefamily), VANTREL_FIELD("modelIdentifier", modelidentifier),
        VANTREL_FIELD("caps", caps), VANTREL_FIELD("commands", commands), VANTREL_FIELD("remoteIp", remoteip),
        VANTREL_FIELD("silent", silent))
};

struct NodePairListParams
{
    VANTREL_EMPTY_RECORD(NodePairListParams)
};

struct NodePairApproveParams
{
    QString requestid;
    VANTREL_RECORD(NodePairApproveParams, VANTREL_FIELD("requestId", requestid))
};

struct NodePairRejectParams
{
    QString requestid;
    VANTREL_RECORD(NodePairRejectParams, VANTREL_FIELD("requestId", requestid))
};

struct NodePairVerifyParams
{
    QString nodeid;
    QString token;
    VANTREL_RECORD(NodePairVerifyParams, VANTREL_FIELD("nodeId", nodeid), VANTREL_FIELD("token", token))
};

struct NodeRenameParams
{
    QString nodeid;
    QString displayname;
    VANTREL_RECORD(NodeRenameParams, VANTREL_FIELD("nodeId", nodeid), VANTREL_FIELD("displayName", displayname))
};

struct NodeListParams
{
    VANTREL_EMPTY_RECORD(NodeListParams)
};

struct NodeDescribeParams
{
    QString nodeid;
    VANTREL_RECORD(NodeDescribeParams, VANTREL_FIELD("nodeId", nodeid))
};

} // namespace vantrel::protocol
