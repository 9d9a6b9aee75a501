#pragma once
// One "health" request to the local gateway. The app's implementation sends it through the
// shared gateway connection; tests use a fake or a loopback client. A failed probe is a
// value, never thrown.

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace vantrel {

struct GatewayHealthProbeResult
{
    std::optional<QByteArray> payload; // present on success
    QString errorDescription;
    QString errorDomain; // "Gateway" for the channel's own failures
    std::optional<int> errorCode; // e.g. 1008, the gateway's policy close
    bool dataNotAllowed = false; // the network refused the request outright

    bool succeeded() const { return payload.has_value(); }
    static GatewayHealthProbeResult success(QByteArray bytes) { return { std::move(bytes), {}, {}, {}, false }; }
    static GatewayHealthProbeResult failure(QString description, QString domain = {}, std::optional<int> code = {})
    {
        return { std::nullopt, std::move(description), std::move(domain), code, false };
    }
};

class GatewayHealthProbe
{
public:
    virtual ~GatewayHealthProbe() = default;
    virtual QCoro::Task<GatewayHealthProbeResult> health(int timeoutMs) = 0;
};

} // namespace vantrel
