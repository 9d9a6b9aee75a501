#pragma once
// Invoking commands on nodes, their answers and events, and a node's pending queue.

#include "RecordCoding.h"
#include "TimeoutLimit.h"

namespace vantrel::protocol {

struct NodePendingAckParams
{
    QList<QString> ids;
    VANTREL_RECORD(NodePendingAckParams, VANTREL_FIELD("ids", ids))
};

struct NodeInvokeParams
{
    QString nodeid;
    QString command;
    std::optional<AnyCodable> params;
    std::optional<qint64> timeoutms;
    QString idempotencykey;
    VANTREL_RECORD(NodeInvokeParams, VANTREL_FIELD("nodeId", nodeid), VANTREL_FIELD("command", command),
        VANTREL_FIELD("params", params), VANTREL_FIELD("timeoutMs", timeoutms),
        VANTREL_FIELD("idempotencyKey", idempotencykey))
    std::optional<qint64> effectiveTimeoutMs() const { return timeoutLimitMs(timeoutms); }
};

// Parameters of "node.invoke.result".
struct NodeInvokeResultParams
{
    QString id;
    QString nodeid;
    bool ok = false;
    std::optional<AnyCodable> payload;
    std::optional<QString> payloadjson;
    std::optional<AnyCodable::Object> error;
    VANTREL_RECORD(NodeInvokeResultParams, VANTREL_FIELD("id", id), VANTREL_FIELD("nodeId", nodeid),
        VANTREL_FIELD("ok", ok), VANTREL_FIELD("payload", payload), VANTREL_FIELD("payloadJSON", payloadjson),
        VANTREL_FIELD("error", error))
};

// Parameters of "node.event".
struct NodeEventParams
{
    QString event;
    std::optional<AnyCodable> payload;
    std::optional<QString> payloadjson;
    VANTREL_RECORD(NodeEventParams, VANTREL_FIELD("event", event), VANTREL_FIELD("payload", payload),
        VANTREL_FIELD("payloadJSON", payloadjson))
};

struct NodePendingDrainParams
{
    std::optional<qint64> maxitems;
    VANTREL_RECORD(NodePendingDrainParams, VANTREL_FIELD("maxItems", maxitems))
};

struct NodePendingDrainResult
{
    QString nodeid;
    qint64 revision = 0;
    QList<AnyCodable::Object> items;
    bool hasmore = false;
    VANTREL_RECORD(NodePendingDrainResult, VANTREL_FIELD("nodeId", nodeid), VANTREL_FIELD("revision", revision),
        VANTREL_FIELD("items", items), VANTREL_FIELD("hasMore", hasmore))
};

struct NodePendingEnqueueParams
{
    QString nodeid;
    QString type;
    std::optional<QString> priority;
    std::optional<qint64> expiresinms;
    std::optional<bool> wake;
    VANTREL_RECORD(NodePendingEnqueueParams, VANTREL_FIELD("nodeId", nodeid), VANTREL_FIELD("type", type),
        VANTREL_FIELD("priority", priority), VANTREL_FIELD("expiresInMs", expiresinms), VANTREL_FIELD("wake", wake))
};

struct NodePendingEnqueueResult
{
    QString nodeid;
    qint64 revision = 0;
    AnyCodable::Object queued;
    bool waketriggered = false;
    VANTREL_RECORD(NodePendingEnqueueResult, VANTREL_FIELD("nodeId", nodeid), VANTREL_FIELD("revision", revision),
        VANTREL_FIELD("queued", queued), VANTREL_FIELD("wakeTriggered", waketriggered))
};

// Payload of the "node.invoke.request" event.
struct NodeInvokeRequestEvent
{
    QString id;
    QString nodeid;
    QString command;
    std::optional<QString> paramsjson;
    std::optional<qint64> timeoutms;
    std::optional<QString> idempotencykey;
    VANTREL_RECORD(NodeInvokeRequestEvent, VANTREL_FIELD("id", id), VANTREL_FIELD("nodeId", nodeid),
        VANTREL_FIELD("command", command), VANTREL_FIELD("paramsJSON", paramsjson),
        VANTREL_FIELD("timeoutMs", timeoutms), VANTREL_FIELD("idempotencyKey", idempotencykey))
    // The limit the node arms its timer with; absent means "use the default". A negative
    // limit from the gateway must not turn into an endless wait.
    std::optional<qint64> effectiveTimeoutMs() const { return timeoutLimitMs(timeoutms); }
};

} // namespace vantrel::protocol
