#pragma once
// A gateway link of the "vantrel" scheme, or the content of a setup code: where a gateway is
// and how to authenticate to it.

#include "VantrelProtocol/RecordCoding.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace vantrel {

struct GatewayConnectDeepLink
{
    QString host;
    qint64 port = 0;
    bool tls = false;
    std::optional<QString> bootstrapToken; // setup codes only
    std::optional<QString> token;
    std::optional<QString> password;

    friend bool operator==(const GatewayConnectDeepLink &, const GatewayConnectDeepLink &) = default;

    // Reads a setup code (base64url of a JSON object with "url" and optional credentials).
    // Nothing when the code does not describe a usable gateway; plain "ws" only to loopback.
    static std::optional<GatewayConnectDeepLink> fromSetupCode(const QString &code);

    // "ws://host:port" or "wss://host:port". An IPv6 literal is written in brackets so that
    // the port stays apart from the address. Nothing when the text is not a valid URL.
    std::optional<QUrl> websocketURL() const;

    VANTREL_RECORD(GatewayConnectDeepLink, VANTREL_FIELD("host", host), VANTREL_FIELD("port", port),
        VANTREL_FIELD("tls", tls), VANTREL_FIELD("bootstrapToken", bootstrapToken), VANTREL_FIELD("token", token),
        VANTREL_FIELD("password", password))
};

} // namespace vantrel
