#pragma once
// Bridge frames: JSON objects between a node and a server, each naming its kind in "type".
// Only the invoke pair is in use: the node session hands a BridgeInvokeRequest to the node's
// handler and sends the BridgeInvokeResponse back. Parameters and results travel as JSON
// text (paramsJSON, payloadJSON), never as nested objects; only the command's own handler
// parses them. Members bear their keys' exact names.

#include "VantrelKit/NodeCommands/VantrelNodeError.h"
#include "VantrelProtocol/RecordCoding.h"

namespace vantrel {

struct BridgeInvokeRequest
{
    QString type = QStringLiteral("invoke");
    QString id;
    QString command; // "canvas.present", "system.run", ...
    std::optional<QString> paramsJSON;
    VANTREL_RECORD(BridgeInvokeRequest, VANTREL_FIELD("type", type), VANTREL_FIELD("id", id),
        VANTREL_FIELD("command", command), VANTREL_FIELD("paramsJSON", paramsJSON))
};

struct BridgeInvokeResponse
{
    QString type = QStringLiteral("invoke-res");
    QString id;
    bool ok = false;
    std::optional<QString> payloadJSON;
    std::optional<VantrelNodeError> error;
    VANTREL_RECORD(BridgeInvokeResponse, VANTREL_FIELD("type", type), VANTREL_FIELD("id", id), VANTREL_FIELD("ok", ok),
        VANTREL_FIELD("payloadJSON", payloadJSON), VANTREL_FIELD("error", error))
};

// ---- the framed bridge family (vocabulary; nothing in the app speaks it) ----------------

struct BridgeBaseFrame
{
    QString type;
    VANTREL_RECORD(BridgeBaseFrame, VANTREL_FIELD("type", type))
};

struct BridgeEventFrame
{
    QString type;
    QString event;
    std::optional<QString> payloadJSON;
    VANTREL_RECORD(BridgeEventFrame, VANTREL_FIELD("type", type), VANTREL_FIELD("event", event),
        VANTREL_FIELD("payloadJSON", payloadJSON))
};

struct BridgeHello
{
    QString type;
    QString nodeId;
    std::optional<QString> displayName;
    std::optional<QString> token;
    std::optional<QString> platform;
    std::optional<QString> version;
    std::optional<QString> coreVersion;
    std::optional<QString> uiVersion;
    std::optional<QString> deviceFamily;
    std::optional<QString> modelIdentifier;
    std::optional<QList<QString>> caps;
    std::optional<QList<QString>> commands;
    std::optional<std::map<QString, bool>> permissions;
    VANTREL_RECORD(BridgeHello, VANTREL_FIELD("type", type), VANTREL_FIELD("nodeId", nodeId),
        VANTREL_FIELD("displayName", displayName), VANTREL_FIELD("token", token), VANTREL_FIELD("platform", platform),
        VANTREL_FIELD("version", version), VANTREL_FIELD("coreVersion", coreVersion),
        VANTREL_FIELD("uiVersion", uiVersion), VANTREL_FIELD("deviceFamily", deviceFamily),
        VANTREL_FIELD("modelIdentifier", modelIdentifier), VANTREL_FIELD("caps", caps),
        VANTREL_FIELD("commands", commands), VANTREL_FIELD("permissions", permissions))
};

struct BridgeHelloOk
{
    QString type;
    QString serverName;
    std::optional<QString> canvasHostUrl;
    std::optional<QString> mainSessionKey;
    VANTREL_RECORD(BridgeHelloOk, VANTREL_FIELD("type", type), VANTREL_FIELD("serverName", serverName),
        VANTREL_FIELD("canvasHostUrl", canvasHostUrl), VANTREL_FIELD("mainSessionKey", mainSessionKey))
};

struct BridgePairRequest
{
    QString type;
    QString nodeId;
    std::optional<QString> displayName;
    std::optional<QString> platform;
    std::optional<QString> version;
    std::optional<QString> coreVersion;
    std::optional<QString> uiVersion;
    std::optional<QString> deviceFamily;
    std::optional<QString> modelIdentifier;
    std::optional<QList<QString>> caps;
    std::optional<QList<QString>> commands;
    std::optional<std::map<QString, bool>> permissions;
    std::optional<QString> remoteAddress;
    std::optional<bool> silent;
    VANTREL_RECORD(BridgePairRequest, VANTREL_FIELD("type", type), VANTREL_FIELD("nodeId", nodeId),
        VANTREL_FIELD("displayName", displayName), VANTREL_FIELD("platform", platform),
        VANTREL_FIELD("version", version), VANTREL_FIELD("coreVersion", coreVersion),
        VANTREL_FIELD("uiVersion", uiVersion), VANTREL_FIELD("deviceFamily", deviceFamily),
        VANTREL_FIELD("modelIdentifier", modelIdentifier), VANTREL_FIELD("caps", caps),
        VANTREL_FIELD("commands", commands), VANTREL_FIELD("permissions", permissions),
        VANTREL_FIELD("remoteAddress", remoteAddress), VANTREL_FIELD("silent", silent))
};

struct BridgePairOk
{
    QString type;
    QString token;
    VANTREL_RECORD(BridgePairOk, VANTREL_FIELD("type", type), VANTREL_FIELD("token", token))
};

struct BridgePing
{
    QString type;
    QString id;
    VANTREL_RECORD(BridgePing, VANTREL_FIELD("type", type), VANTREL_FIELD("id", id))
};

struct BridgePong
{
    QString type;
    QString id;
    VANTREL_RECORD(BridgePong, VANTREL_FIELD("type", type), VANTREL_FIELD("id", id))
};

struct BridgeErrorFrame
{
    QString type;
    QString code;
    QString message;
    VANTREL_RECORD(
        BridgeErrorFrame, VANTREL_FIELD("type", type), VANTREL_FIELD("code", code), VANTREL_FIELD("message", message))
};

struct BridgeRPCRequest
{
    QString type;
    QString id;
    QString method;
    std::optional<QString> paramsJSON;
    VANTREL_RECORD(BridgeRPCRequest, VANTREL_FIELD("type", type), VANTREL_FIELD("id", id),
        VANTREL_FIELD("method", method), VANTREL_FIELD("paramsJSON", paramsJSON))
};

struct BridgeRPCError
{
    QString code;
    QString message;
    VANTREL_RECORD(BridgeRPCError, VANTREL_FIELD("code", code), VANTREL_FIELD("message", message))

    friend bool operator==(const BridgeRPCError &, const BridgeRPCError &) = default;
};

struct BridgeRPCResponse
{
    QString type;
    QString id;
    bool ok = false;
    std::optional<QString> payloadJSON;
    std::optional<BridgeRPCError> error;
    VANTREL_RECORD(BridgeRPCResponse, VANTREL_FIELD("type", type), VANTREL_FIELD("id", id), VANTREL_FIELD("ok", ok),
        VANTREL_FIELD("payloadJSON", payloadJSON), VANTREL_FIELD("error", error))
};

} // namespace vantrel
