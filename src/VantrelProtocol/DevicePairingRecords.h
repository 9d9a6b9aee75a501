#pragma once
// Device pairing requests, decisions and events, and rotating or revoking device tokens.

#include "RecordCoding.h"

namespace vantrel::protocol {

struct DevicePairListParams
{
    VANTREL_EMPTY_RECORD(DevicePairListParams)
};

struct DevicePairApproveParams
{
    QString requestid;
    VANTREL_RECORD(DevicePairApproveParams, VANTREL_FIELD("requestId", requestid))
};

struct DevicePairRejectParams
{
    QString requestid;
    VANTREL_RECORD(DevicePairRejectParams, VANTREL_FIELD("requestId", requestid))
};

struct DevicePairRemoveParams
{
    QString deviceid;
    VANTREL_RECORD(DevicePairRemoveParams, VANTREL_FIELD("deviceId", deviceid))
};

struct DeviceTokenRotateParams
{
    QString deviceid;
    QString role;
    std::optional<QList<QString>> scopes;
    VANTREL_RECORD(DeviceTokenRotateParams, VANTREL_FIELD("deviceId", deviceid), VANTREL_FIELD("role", role),
        VANTREL_FIELD("scopes", scopes))
};

struct DeviceTokenRevokeParams
{
    QString deviceid;
    QString role;
    VANTREL_RECORD(DeviceTokenRevokeParams, VANTREL_FIELD("deviceId", deviceid), VANTREL_FIELD("role", role))
};

// Payload of the "device.pair.requested" event.
struct DevicePairRequestedEvent
{
    QString requestid;
    QString deviceid;
    QString publickey;
    std::optional<QString> displayname;
    std::optional<QString> platform;
    std::optional<QString> devicefamily;
    std::optional<QString> clientid;
    std::optional<QString> clientmode;
    std::optional<QString> role;
    std::optional<QList<QString>> roles;
    std::optional<QList<QString>> scopes;
    std::optional<QString> remoteip;
    std::optional<bool> silent;
    std::optional<bool> isrepair;
    qint64 ts = 0;
    VANTREL_RECORD(DevicePairRequestedEvent, VANTREL_FIELD("requestId", requestid), VANTREL_FIELD("deviceId", deviceid),
        VANTREL_FIELD("publicKey", publickey), VANTREL_FIELD("displayName", displayname),
        VANTREL_FIELD("platform", platform), VANTREL_FIELD("deviceFamily", devicefamily),
        VANTREL_FIELD("clientId", clientid), VANTREL_FIELD("clientMode", clientmode), VANTREL_FIELD("role", role),
        VANTREL_FIELD("roles", roles), VANTREL_FIELD("scopes", scopes), VANTREL_FIELD("remoteIp", remoteip),
        VANTREL_FIELD("silent", silent), VANTREL_FIELD("isRepair", isrepair), VANTREL_FIELD("ts", ts))
};

// Payload of the "device.pair.resolved" event; "approved" is the one approving decision.
struct DevicePairResolvedEvent
{
    QString requestid;
    QString deviceid;
    QString decision;
    qint64 ts = 0;
    VANTREL_RECORD(DevicePairResolvedEvent, VANTREL_FIELD("requestId", requestid), VANTREL_FIELD("deviceId", deviceid),
        VANTREL_FIELD("decision", decision), VANTREL_FIELD("ts", ts))
};

} // namespace vantrel::protocol
