#pragma once
// Reading and normalising the remote gateway settings of the configuration file, and the one
// validator of typed gateway URLs: "wss" to any host, "ws" only to this machine.

#include "Vantrel/Support/ConnectionMode.h"
#include "VantrelProtocol/AnyCodable.h"

#include <QUrl>

#include <optional>

namespace vantrel::GatewayRemoteConfig {

using Object = protocol::AnyCodable::Object;

inline constexpr int defaultGatewayPort = 18789;

// The outcome of reading gateway.remote.token.
struct TokenValue
{
    enum class Kind { plaintext, missing, unsupported };
    Kind kind = Kind::missing;
    QString text; // trimmed, non-empty for plaintext

    static TokenValue plaintext(QString t) { return { Kind::plaintext, std::move(t) }; }
    static TokenValue missing() { return {}; }
    static TokenValue unsupported() { return { Kind::unsupported, {} }; }
    friend bool operator==(const TokenValue &, const TokenValue &) = default;
};

std::optional<QUrl> normalizeGatewayUrl(const QString &text);
std::optional<QString> resolveUrlString(const Object &root);
TokenValue resolveTokenValue(const Object &root);
RemoteTransport resolveTransport(const Object &root);
std::optional<int> defaultPort(const QUrl &url);

} // namespace vantrel::GatewayRemoteConfig
