#include "GatewayRemoteConfig.h"

#include "ConfigValues.h"

#include "VantrelKit/Net/LoopbackHost.h"

namespace vantrel::GatewayRemoteConfig {

namespace {
QStringList remotePath(const char *key)
{
    return { QStringLiteral("gateway"), QStringLiteral("remote"), QString::fromUtf8(key) };
}
} // namespace

std::optional<QUrl> normalizeGatewayUrl(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("ws") && scheme != QLatin1String("wss"))
        return std::nullopt;
    const QString host = url.host().trimmed();
    if (host.isEmpty())
        return std::nullopt;
    if (scheme == QLatin1String("ws")) {
        // Plain WebSockets only to this machine: anything else would send the token in clear.
        if (!LoopbackHost::isLoopbackHost(host))
            return std::nullopt;
        if (url.port() < 0) {
            QUrl withPort = url;
            withPort.setPort(defaultGatewayPort);
            if (withPort.isValid())
                return withPort;
        }
    }
    return url;
}

std::optional<QString> resolveUrlString(const Object &root)
{
    return ConfigValues::trimmedNonEmpty(root, remotePath("url"));
}

TokenValue resolveTokenValue(const Object &root)
{
    const auto *value = ConfigValues::find(root, remotePath("token"));
    if (!value)
        return TokenValue::missing();
    if (!value->isString())
        return TokenValue::unsupported();
    const QString t = value->asString().trimmed();
    return t.isEmpty() ? TokenValue::missing() : TokenValue::plaintext(t);
}

RemoteTransport resolveTransport(const Object &root)
{
    const auto t = ConfigValues::string(root, remotePath("transport"));
    if (t && t->trimmed().toLower() == QLatin1String("direct"))
        return RemoteTransport::direct;
    return RemoteTransport::ssh;
}

std::optional<int> defaultPort(const QUrl &url)
{
    if (url.port() >= 0)
        return url.port();
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("wss"))
        return 443;
    if (scheme == QLatin1String("ws"))
        return defaultGatewayPort;
    return std::nullopt;
}

} // namespace vantrel::GatewayRemoteConfig
