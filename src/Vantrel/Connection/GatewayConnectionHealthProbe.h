#pragma once
// The local gateway process manager's "health" probe over the gateway connection: one
// request, so the connection's own repair and retry rules apply to it. Failures come back as
// values, with the WebSocket close code of a closed link reported in the "Gateway" domain;
// a refused handshake is reported as the policy close 1008, how a gateway refuses a client's
// credentials, so the process manager tells an auth problem from a dead port.

#include "Vantrel/Gateway/GatewayHealthProbe.h"

namespace vantrel {

class GatewayConnection;

class GatewayConnectionHealthProbe : public GatewayHealthProbe
{
public:
    // nullptr: the shared connection.
    explicit GatewayConnectionHealthProbe(GatewayConnection *connection = nullptr);

    QCoro::Task<GatewayHealthProbeResult> health(int timeoutMs) override;

    // The probe's view of one failure of the connection.
    static GatewayHealthProbeResult failure(const std::exception_ptr &error);

private:
    GatewayConnection *m_connection;
};

} // namespace vantrel
