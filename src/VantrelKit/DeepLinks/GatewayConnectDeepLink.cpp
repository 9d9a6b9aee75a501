#include "GatewayConnectDeepLink.h"

#include "VantrelKit/Net/LoopbackHost.h"

#include "VantrelProtocol/Json.h"

namespace vantrel {

namespace {

std::optional<QString> textMember(const protocol::AnyCodable &object, const char *key)
{
    const auto *value = object.find(QString::fromLatin1(key));
    if (!value || !value->isString())
        return std::nullopt;
    return value->asString();
}

} // namespace

std::optional<GatewayConnectDeepLink> GatewayConnectDeepLink::fromSetupCode(const QString &code)
{
    QByteArray base64 = code.toUtf8();
    base64.replace('-', '+').replace('_', '/');
    qsizetype padding = 0;
    while (base64.size() % 4 != 0) {
        base64.append('=');
        ++padding;
    }
    // Three pad characters can never end valid base64.
    if (padding > 2)
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    const auto object = protocol::Json::parse(*decoded);
    if (!object || !object->isObject())
        return std::nullopt;
    const auto urlText = textMember(*object, "url");
    if (!urlText)
        return std::nullopt;
    const QUrl url(*urlText, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const QString host = url.host(QUrl::FullyDecoded);
    if (host.isEmpty())
        return std::nullopt;

    GatewayConnectDeepLink link;
    const QString scheme = url.scheme().isEmpty() ? QStringLiteral("ws") : url.scheme().toLower();
    qint64 defaultPort = 0;
    if (scheme == QLatin1String("wss")) {
        link.tls = true;
        defaultPort = 443;
    } else if (scheme == QLatin1String("ws")) {
        if (!LoopbackHost::isLoopbackHost(host))
            return std::nullopt;
        link.tls = false;
        defaultPort = 18789;
    } else {
        return std::nullopt;
    }
    link.host = host;
    link.port = url.port(-1) >= 0 ? url.port() : defaultPort;
    link.bootstrapToken = textMember(*object, "bootstrapToken");
    link.token = textMember(*object, "token");
    link.password = textMember(*object, "password");
    return link;
}

std::optional<QUrl> GatewayConnectDeepLink::websocketURL() const
{
    QString hostPart = host;
    const bool bracketed = hostPart.startsWith(QLatin1Char('[')) && hostPart.endsWith(QLatin1Char(']'));
    if (hostPart.contains(QLatin1Char(':')) && !bracketed)
        hostPart = QLatin1Char('[') + hostPart + QLatin1Char(']');
    const QString text = QLatin1String(tls ? "wss" : "ws") + QLatin1String("://") + hostPart + QLatin1Char(':')
        + QString::number(port);
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

} // namespace vantrel
