#pragma once
// A WebSocket session for "wss" gateways that decides about the server certificate by a
// pinned fingerprint, trust on first use, or the system's trust (Security/GatewayTLSPinning.h).
//
// Its sockets start with an empty CA list, so every certificate raises sslErrors and the
// decision always runs inside the TLS handshake: accepted certificates have their errors
// ignored, refused ones abort the socket before any frame is sent. A socket whose handshake
// somehow finished without the decision is decided on "connected" and aborted if refused.
// The decision uses only the parameters, so the stored pin must be loaded before connecting
// (pinnedParams()); a first-use fingerprint is recorded afterwards from the event loop, never
// inside the handshake.

#include "VantrelKit/Gateway/QtWebSocketTask.h"
#include "VantrelKit/Security/GatewayTLSPinning.h"

#include <QCoro/QCoroTask>

namespace vantrel {

class GatewayTLSPinningSession : public WebSocketSessioning
{
public:
    explicit GatewayTLSPinningSession(GatewayTLSParams params)
        : m_params(std::move(params))
    {
    }

    const GatewayTLSParams &params() const { return m_params; }
    // The gateway's stable id: "host:port", port 443 when the URL has none.
    static QString stableID(const QUrl &url);
    // The parameters for a "wss" gateway: its stored pin required, or trust on first use
    // recorded under its stable id when nothing is pinned yet. Awaited before connecting.
    static QCoro::Task<GatewayTLSParams> pinnedParams(QUrl url);
    WebSocketTaskBox makeWebSocketTask(const QUrl &url) override;

    // Installs the decision on a socket that will connect to `host`.
    static void configureSocket(QWebSocket &socket, const GatewayTLSParams &params, const QString &host);

private:
    GatewayTLSParams m_params;
};

} // namespace vantrel
