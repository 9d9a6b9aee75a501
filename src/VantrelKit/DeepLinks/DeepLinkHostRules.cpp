#include "DeepLinkHostRules.h"

#include <QHostAddress>

namespace vantrel::DeepLinkHostRules {

bool isLoopbackHost(const QString &raw)
{
    QString host = raw.trimmed().toLower();
    while (host.startsWith(QLatin1Char('[')) || host.startsWith(QLatin1Char(']')))
        host.remove(0, 1);
    while (host.endsWith(QLatin1Char('[')) || host.endsWith(QLatin1Char(']')))
        host.chop(1);
    if (host.endsWith(QLatin1Char('.')))
        host.chop(1);
    if (const auto percent = host.indexOf(QLatin1Char('%')); percent >= 0)
        host.truncate(percent);
    if (host.isEmpty())
        return false;
    if (host == QLatin1String("localhost") || host == QLatin1String("0.0.0.0") || host == QLatin1String("::"))
        return true;

    QHostAddress address;
    if (!address.setAddress(host))
        return false;
    if (address.protocol() == QAbstractSocket::IPv4Protocol)
        return host.count(QLatin1Char('.')) == 3 && (address.toIPv4Address() >> 24) == 127;
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        bool tenZeros = true;
        for (int i = 0; i < 10; ++i)
            tenZeros = tenZeros && bytes[i] == 0;
        if (tenZeros && bytes[10] == 0 && bytes[11] == 0 && bytes[12] == 0 && bytes[13] == 0 && bytes[14] == 0)
            return bytes[15] == 1;
        return tenZeros && bytes[10] == 0xff && bytes[11] == 0xff && bytes[12] == 127;
    }
    return false;
}

} // namespace vantrel::DeepLinkHostRules
