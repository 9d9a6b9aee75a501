#pragma once
// The development gateway's methods: one table from method name to handler.
//
// To add a method, write one handler function in DevGatewayHandlers.cpp and add one entry to
// the table there. A handler runs on the gateway's thread, gets the shared state and the
// request's params, and returns either a payload or an error.

#include "VantrelProtocol/GatewayFrames.h"

#include <QString>

#include <functional>
#include <map>
#include <variant>

namespace vantrel::devgateway {

class DevGateway;

// What handlers share: the in-memory configuration and the gateway (to push events).
struct DevGatewayState
{
    DevGateway *gateway = nullptr;
    protocol::AnyCodable::Object config;
    QString configPath;
    qint64 startedAtMs = 0;
    // The node role: what connected nodes reported, and the canvas capability in force.
    QList<protocol::AnyCodable> nodeInvokeResults;
    QList<protocol::AnyCodable> nodeEvents;
    QString canvasCapability;

    // SHA-256 of the configuration's compact JSON text, in hex.
    QString configHash() const;
};

using DevGatewayReply = std::variant<protocol::AnyCodable, protocol::ErrorShape>;
using DevGatewayHandler = std::function<DevGatewayReply(DevGatewayState &, const protocol::AnyCodable &params)>;

const std::map<QString, DevGatewayHandler> &devGatewayHandlers();

// An error reply with the protocol's error shape.
protocol::ErrorShape devGatewayError(const QString &code, const QString &message);

} // namespace vantrel::devgateway
