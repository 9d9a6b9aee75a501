#pragma once

#include <QString>

#include <optional>

namespace vantrel {

// One endpoint found by DNS-SD browsing: a named service, or a plain host and port.
struct GatewayEndpoint
{
    enum class Kind { service, hostPort };

    Kind kind = Kind::service;
    QString name; // service instance name as browsing gives it
    QString type; // "_vantrel-gw._tcp"
    QString domain; // "local."
    std::optional<QString> interfaceName;
    QString host;
    quint16 port = 0;

    // The endpoint as text: "name.type.domain" for a service, "host:port" (IPv6 in brackets)
    // for a host.
    QString description() const;

    friend bool operator==(const GatewayEndpoint &, const GatewayEndpoint &) = default;
};

} // namespace vantrel
