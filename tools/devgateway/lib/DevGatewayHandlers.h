#pragma once
// The development gateway's methods: one table from method name to handler.
//
// To add a method, write one handler function in DevGatewayHandlers.cpp and add one entry to
// the table there. A handler runs on the gateway's thread, gets the shared state and the
// request's params, and returns either a payload or an error.

#include "VantrelProtocol/GatewayFrames.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>
#include <variant>

namespace vantrel::devgateway {

class DevGateway;

// A "chat.send" run that still streams; "chat.abort" marks it, its next step ends it.
struct DevGatewayChatRun
{
    QString sessionKey;
    QString partial; // the reply streamed so far
    bool aborted = false;
};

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

    // What the app's typed requests read and write.
    QStringList voiceWakeTriggers { QStringLiteral("vantrel") };
    std::optional<protocol::AnyCodable::Object> talkMode;
    std::map<QString, protocol::AnyCodable::Array> chatHistories; // session key -> messages
    protocol::AnyCodable::Array cronJobs;
    std::map<QString, protocol::AnyCodable::Array> cronRuns; // job id -> run entries
    QStringList pairingDecisions; // "<method> <requestId>"
    protocol::AnyCodable::Array systemEvents;
    std::optional<protocol::AnyCodable::Object> lastHeartbeat;
    // What "health" answers under "ok" (tests of an unhealthy gateway set it false).
    bool healthOk = true;
    protocol::AnyCodable::Object sessionDefaults { { QStringLiteral("mainSessionKey"),
                                                       QStringLiteral("agent:main:main") },
        { QStringLiteral("mainKey"), QStringLiteral("main") },
        { QStringLiteral("defaultAgentId"), QStringLiteral("main") } };
    std::map<QString, protocol::AnyCodable> lastParams; // method -> params of its last request
    // What "models.list" offers, in order, and what "sessions.patch" set per session key.
    protocol::AnyCodable::Array models = defaultModels();
    std::map<QString, protocol::AnyCodable::Object> sessionPatches;
    // Provider usage, the daily cost account and the node list the status menu reads; each is
    // seeded with realistic data on first use unless a test set it first.
    std::optional<protocol::AnyCodable::Object> usageStatus;
    std::optional<protocol::AnyCodable::Object> usageCost;
    std::optional<protocol::AnyCodable::Array> nodes;
    qint64 nextRun = 1;
    // The chat runs that stream right now, and the time between their steps.
    std::map<QString, DevGatewayChatRun> chatRuns;
    int chatStreamStepMs = 160;

    // SHA-256 of the configuration's compact JSON text, in hex.
    QString configHash() const;
    static protocol::AnyCodable::Array defaultModels();
};

using DevGatewayReply = std::variant<protocol::AnyCodable, protocol::ErrorShape>;
using DevGatewayHandler = std::function<DevGatewayReply(DevGatewayState &, const protocol::AnyCodable &params)>;

const std::map<QString, DevGatewayHandler> &devGatewayHandlers();

// Pushes the gateway can send unasked: a heartbeat (remembered for "last-heartbeat") and the
// notice that it shuts down.
void pushHeartbeat(DevGatewayState &state, const protocol::AnyCodable::Object &payload);
void pushShutdown(DevGatewayState &state, const QString &reason);

// An error reply with the protocol's error shape.
protocol::ErrorShape devGatewayError(const QString &code, const QString &message);

} // namespace vantrel::devgateway
