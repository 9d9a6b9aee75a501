#include "DeepLinkParser.h"

#include "VantrelKit/Net/LoopbackHost.h"

#include <map>

namespace vantrel::DeepLinkParser {

namespace {

constexpr qint64 defaultGatewayPort = 18789;

// Query items split at "&" and their first "="; a plus sign stays a plus sign. Items without
// "=" are skipped; the last item of a name wins.
std::map<QString, QString> queryItems(const QUrl &url)
{
    std::map<QString, QString> items;
    const QByteArray query = url.query(QUrl::FullyEncoded).toUtf8();
    if (query.isEmpty())
        return items;
    for (const QByteArray &item : query.split('&')) {
        const auto equals = item.indexOf('=');
        if (equals < 0)
            continue;
        const QString name = QString::fromUtf8(QByteArray::fromPercentEncoding(item.left(equals)));
        items[name] = QString::fromUtf8(QByteArray::fromPercentEncoding(item.mid(equals + 1)));
    }
    return items;
}

std::optional<QString> itemValue(const std::map<QString, QString> &items, const char *name)
{
    const auto found = items.find(QString::fromLatin1(name));
    if (found == items.end())
        return std::nullopt;
    return found->second;
}

std::optional<DeepLinkRoute> parseAgent(const std::map<QString, QString> &items)
{
    const auto message = itemValue(items, "message");
    if (!message || message->trimmed().isEmpty())
        return std::nullopt;
    AgentDeepLink link;
    link.message = *message;
    link.sessionKey = itemValue(items, "sessionKey");
    link.thinking = itemValue(items, "thinking");
    link.deliver = readBoolean(itemValue(items, "deliver").value_or(QString()));
    link.to = itemValue(items, "to");
    link.channel = itemValue(items, "channel");
    if (const auto timeout = itemValue(items, "timeoutSeconds")) {
        const auto seconds = readInteger(*timeout);
        if (seconds && *seconds >= 0)
            link.timeoutSeconds = seconds;
    }
    link.key = itemValue(items, "key");
    return DeepLinkRoute(std::move(link));
}

std::optional<DeepLinkRoute> parseGateway(const std::map<QString, QString> &items)
{
    const auto host = itemValue(items, "host");
    if (!host || host->trimmed().isEmpty())
        return std::nullopt;
    GatewayConnectDeepLink link;
    link.host = *host;
    link.port = readInteger(itemValue(items, "port").value_or(QString())).value_or(defaultGatewayPort);
    link.tls = readBoolean(itemValue(items, "tls").value_or(QString()));
    // Plain WebSocket only to this machine: credentials must not cross the network in clear.
    if (!link.tls && !LoopbackHost::isLoopbackHost(*host))
        return std::nullopt;
    link.token = itemValue(items, "token");
    link.password = itemValue(items, "password");
    return DeepLinkRoute(std::move(link));
}

} // namespace

bool readBoolean(const QString &value)
{
    qsizetype i = 0;
    while (i < value.size() && value.at(i).isSpace())
        ++i;
    if (i < value.size() && (value.at(i) == QLatin1Char('+') || value.at(i) == QLatin1Char('-')))
        ++i;
    while (i < value.size() && value.at(i) == QLatin1Char('0'))
        ++i;
    if (i >= value.size())
        return false;
    const char16_t c = value.at(i).unicode();
    return c == u'Y' || c == u'y' || c == u'T' || c == u't' || (c >= u'1' && c <= u'9');
}

std::optional<qint64> readInteger(const QString &value)
{
    qsizetype i = 0;
    if (!value.isEmpty() && (value.at(0) == QLatin1Char('+') || value.at(0) == QLatin1Char('-')))
        i = 1;
    if (i >= value.size())
        return std::nullopt;
    for (qsizetype j = i; j < value.size(); ++j) {
        if (value.at(j) < QLatin1Char('0') || value.at(j) > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    const qint64 number = value.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return number;
}

std::optional<DeepLinkRoute> parse(const QUrl &url)
{
    if (url.scheme().toLower() != QLatin1String("vantrel"))
        return std::nullopt;
    const QString route = url.host(QUrl::FullyDecoded).toLower();
    if (route.isEmpty())
        return std::nullopt;
    if (!url.isValid())
        return std::nullopt;
    const auto items = queryItems(url);
    if (route == QLatin1String("agent"))
        return parseAgent(items);
    if (route == QLatin1String("gateway"))
        return parseGateway(items);
    return std::nullopt;
}

} // namespace vantrel::DeepLinkParser
