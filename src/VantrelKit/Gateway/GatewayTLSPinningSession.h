#pragma once
// A WebSocket session for "wss" gateways that decides about the server certificate by a
// pinned fingerprint, trust on first use, or the system's trust (Security/GatewayTLSPinning.h).
//
// Its sockets start with an empty CA list, so every certificate raises sslErrors and the
// decision always runs inside the TLS handshake: accepted certificates have their errors
// ignored, refused ones abort the socket before any frame is sent. A socket whose handshake
// somehow finished without the decision is decided on "connected" and aborted if refused.

#include "VantrelKit/Gateway/QtWebSocketTask.h"
#include "VantrelKit/Security/GatewayTLSPinning.h"

namespace vantrel {

class GatewayTLSPinningSession : public WebSocketSessioning
{
public:
    explicit GatewayTLSPinningSession(GatewayTLSParams params) : m_params(std::move(params)) {}

    const GatewayTLSParams &params() const { return m_params; }
    WebSocketTaskBox makeWebSocketTask(const QUrl &url) override;

    // Installs the decision on a socket that will connect to `host`.
    static void configureSocket(QWebSocket &socket, const GatewayTLSParams &params, const QString &host);

private:
    GatewayTLSParams m_params;
};

} // namespace vantrel
