#pragma once
// A WebSocket session for "wss" gateways that decides about the server certificate by a
// pinned fingerprint, trust on first use, or the system's trust. The node session builds it
// into the session box it hands its channel; the channel only uses makeWebSocketTask().
// Wiring the decision (Security/GatewayTLSPinning.h) into the socket's TLS handshake comes
// with the node session.

#include "VantrelKit/Gateway/QtWebSocketTask.h"
#include "VantrelKit/Security/GatewayTLSPinning.h"

namespace vantrel {

class GatewayTLSPinningSession : public WebSocketSessioning
{
public:
    explicit GatewayTLSPinningSession(GatewayTLSParams params) : m_params(std::move(params)) {}

    const GatewayTLSParams &params() const { return m_params; }
    WebSocketTaskBox makeWebSocketTask(const QUrl &url) override
    {
        return WebSocketTaskBox(new QtWebSocketTask(url));
    }

private:
    GatewayTLSParams m_params;
};

} // namespace vantrel
