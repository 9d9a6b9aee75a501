#include "CanvasHostUrl.h"

#include "LoopbackHost.h"

namespace vantrel {

std::optional<QString> canonicalizeCanvasHostUrl(
    const std::optional<QString> &raw, const std::optional<QUrl> &activeUrl)
{
    if (!raw)
        return std::nullopt;
    const QString trimmed = raw->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid())
        return trimmed;

    const QString host = url.host().trimmed();
    if (host.isEmpty() || LoopbackHost::isLoopbackHost(host)) {
        if (!activeUrl || activeUrl->host().isEmpty() || LoopbackHost::isLoopbackHost(activeUrl->host()))
            return trimmed;
        const bool secure = activeUrl->scheme().toLower() == QLatin1String("wss");
        const QString scheme = secure ? QStringLiteral("https") : QStringLiteral("http");
        url.setScheme(scheme);
        url.setHost(activeUrl->host()); // QUrl brackets IPv6 hosts when written out
        const int port = activeUrl->port();
        const int defaultPort = secure ? 443 : 80;
        url.setPort(port < 0 || port == defaultPort ? -1 : port);
    } else {
        if (!activeUrl || activeUrl->scheme().toLower() != QLatin1String("wss"))
            return trimmed;
        url.setScheme(QStringLiteral("https"));
        if (url.port() < 0) {
            const int port = activeUrl->port(443);
            url.setPort(port == 443 ? -1 : port);
        }
    }
    if (!url.isValid())
        return trimmed;
    return url.toString(QUrl::FullyEncoded);
}

std::optional<QString> replaceCanvasCapabilityInScopedHostUrl(const QString &scopedUrl, const QString &capability)
{
    static const QString marker = QStringLiteral("/__vantrel__/cap/");
    const qsizetype at = scopedUrl.indexOf(marker);
    if (at < 0)
        return std::nullopt;
    const qsizetype start = at + marker.size();
    qsizetype end = scopedUrl.size();
    for (const QChar stop : { QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#') }) {
        const qsizetype found = scopedUrl.indexOf(stop, start);
        if (found >= 0 && found < end)
            end = found;
    }
    if (end == start)
        return std::nullopt;
    return scopedUrl.left(start) + capability + scopedUrl.mid(end);
}

} // namespace vantrel
