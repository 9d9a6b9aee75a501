#pragma once
// Node and device pairing: the pending queues, "node.pair.list"/"device.pair.list", the
// decisions ("…approve"/"…reject" take the request off the queue, record the decision, pair an
// approved node and push "…resolved"), and the pushes of new requests. Entries of the one
// handler table (DevGatewayHandlers.cpp).

#include "DevGatewayHandlers.h"

namespace vantrel::devgateway::pairing {

DevGatewayReply nodePairList(DevGatewayState &state, const protocol::AnyCodable &params);
DevGatewayReply devicePairList(DevGatewayState &state, const protocol::AnyCodable &params);
DevGatewayHandler decision(const QString &method);
// Development only: {"kind": "node"|"device", ...request fields} queues and pushes a request.
DevGatewayReply devPairRequest(DevGatewayState &state, const protocol::AnyCodable &params);

// Queues a request (replacing one with the same "requestId") and pushes "node.pair.requested".
// Missing "ts" is stamped with the current time.
void pushNodePairRequest(DevGatewayState &state, protocol::AnyCodable::Object request);
void pushDevicePairRequest(DevGatewayState &state, protocol::AnyCodable::Object request);
// Resolves a pending request as another operator would: off the queue, "…resolved" pushed.
void resolveElsewhere(DevGatewayState &state, const QString &kind, const QString &requestId, bool approve);
// A node and a device that wait for approval, for looking at the app.
void seedPairingRequests(DevGatewayState &state);

} // namespace vantrel::devgateway::pairing
