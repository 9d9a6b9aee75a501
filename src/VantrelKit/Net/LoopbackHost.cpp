#include "LoopbackHost.h"

#include <QHostAddress>
#include <QStringList>

namespace vantrel::LoopbackHost {

namespace {

// The two domains a tailnet names its machines under (a short and a longer form).
const char *const tailnetSuffixes[] = { ".ts.net", ".beta.tailscale.net" };

} // namespace

bool isLoopbackHost(const QString &raw)
{
    QString host = raw.trimmed().toLower();
    while (host.startsWith(QLatin1Char('[')))
        host.remove(0, 1);
    while (host.endsWith(QLatin1Char(']')))
        host.chop(1);
    if (host.endsWith(QLatin1Char('.')))
        host.chop(1);
    const qsizetype zone = host.indexOf(QLatin1Char('%'));
    if (zone >= 0)
        host.truncate(zone);
    if (host.isEmpty())
        return false;
    if (host == QLatin1String("localhost") || host == QLatin1String("0.0.0.0") || host == QLatin1String("::"))
        return true;

    QHostAddress address;
    if (!address.setAddress(host))
        return false;
    if (address.protocol() == QAbstractSocket::IPv4Protocol)
        return (address.toIPv4Address() >> 24) == 127;
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        bool leadingZeros = true;
        for (int i = 0; i < 10; ++i)
            leadingZeros = leadingZeros && bytes[i] == 0;
        if (!leadingZeros)
            return false;
        bool isOne
            = bytes[10] == 0 && bytes[11] == 0 && bytes[12] == 0 && bytes[13] == 0 && bytes[14] == 0 && bytes[15] == 1;
        bool mapped127 = bytes[10] == 0xff && bytes[11] == 0xff && bytes[12] == 127;
        return isOne || mapped127;
    }
    return false;
}

bool mayCarrySecret(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    const QString host = url.host().toLower();
    if (host == QLatin1String("localhost"))
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

std::optional<std::array<quint8, 4>> parseIPv4(const QString &host)
{
    const QStringList parts = host.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (parts.size() != 4)
        return std::nullopt;
    std::array<quint8, 4> out {};
    for (int i = 0; i < 4; ++i) {
        const QString &part = parts[i];
        // The standard integer parse: ASCII digits with an optional sign, no blanks.
        if (part.isEmpty())
            return std::nullopt;
        qsizetype start = (part[0] == QLatin1Char('+') || part[0] == QLatin1Char('-')) ? 1 : 0;
        if (start == part.size())
            return std::nullopt;
        for (qsizetype k = start; k < part.size(); ++k) {
            if (part[k] < QLatin1Char('0') || part[k] > QLatin1Char('9'))
                return std::nullopt;
        }
        bool ok = false;
        const int value = part.toInt(&ok, 10);
        if (!ok || value < 0 || value > 255)
            return std::nullopt;
        out[size_t(i)] = quint8(value);
    }
    return out;
}

bool isLocalNetworkHost(const QString &raw)
{
    const QString host = raw.trimmed().toLower();
    if (host.isEmpty())
        return false;
    if (isLoopbackHost(host) || host.endsWith(QLatin1String(".local")))
        return true;
    for (const char *suffix : tailnetSuffixes) {
        if (host.endsWith(QLatin1String(suffix)))
            return true;
    }
    if (!host.contains(QLatin1Char('.')) && !host.contains(QLatin1Char(':')))
        return true;
    const auto parts = parseIPv4(host);
    if (!parts)
        return false;
    const int a = (*parts)[0];
    const int b = (*parts)[1];
    return a == 10 || a == 127 || (a == 100 && b >= 64 && b <= 127) || (a == 169 && b == 254)
        || (a == 172 && b >= 16 && b <= 31) || (a == 192 && b == 168);
}

} // namespace vantrel::LoopbackHost
