#pragma once
// Where the gateway is, as the endpoint store publishes it.

#include "Vantrel/Support/ConnectionMode.h"

#include <QUrl>

#include <optional>

namespace vantrel {

// The endpoint a request is sent to.
// Not an aggregate on purpose (docs/coroutines.md, rule 3).
struct GatewayEndpointConfig
{
    GatewayEndpointConfig() = default;
    GatewayEndpointConfig(QUrl u, std::optional<QString> t, std::optional<QString> p)
        : url(std::move(u))
        , token(std::move(t))
        , password(std::move(p))
    {
    }
    QUrl url;
    std::optional<QString> token;
    std::optional<QString> password;
    friend bool operator==(const GatewayEndpointConfig &, const GatewayEndpointConfig &) = default;
};

class GatewayEndpointState
{
public:
    enum class Kind { ready, connecting, unavailable };

    static GatewayEndpointState ready(
        ConnectionMode mode, QUrl url, std::optional<QString> token, std::optional<QString> password)
    {
        GatewayEndpointState s(Kind::ready, mode);
        s.m_config = { std::move(url), std::move(token), std::move(password) };
        return s;
    }
    static GatewayEndpointState connecting(ConnectionMode mode, QString detail)
    {
        GatewayEndpointState s(Kind::connecting, mode);
        s.m_text = std::move(detail);
        return s;
    }
    static GatewayEndpointState unavailable(ConnectionMode mode, QString reason)
    {
        GatewayEndpointState s(Kind::unavailable, mode);
        s.m_text = std::move(reason);
        return s;
    }

    Kind kind() const { return m_kind; }
    ConnectionMode mode() const { return m_mode; }
    // ready only
    const GatewayEndpointConfig &config() const { return m_config; }
    // the detail of connecting, the reason of unavailable
    const QString &text() const { return m_text; }

    friend bool operator==(const GatewayEndpointState &, const GatewayEndpointState &) = default;

private:
    GatewayEndpointState(Kind kind, ConnectionMode mode)
        : m_kind(kind)
        , m_mode(mode)
    {
    }
    Kind m_kind;
    ConnectionMode m_mode;
    GatewayEndpointConfig m_config;
    QString m_text;
};

} // namespace vantrel
