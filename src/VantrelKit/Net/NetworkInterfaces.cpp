#include "NetworkInterfaces.h"

#include "LoopbackHost.h"

#include <QNetworkInterface>

namespace vantrel {

QList<NetworkInterfaceIPv4::AddressEntry> NetworkInterfaceIPv4::addresses()
{
    QList<AddressEntry> out;
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : interfaces) {
        const auto flags = iface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        const auto entries = iface.addressEntries();
        for (const QNetworkAddressEntry &entry : entries) {
            if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            out.append({ iface.name(), entry.ip().toString() });
        }
    }
    return out;
}

std::optional<QString> NetworkInterfaces::primaryIPv4Address(const QList<NetworkInterfaceIPv4::AddressEntry> &entries)
{
    for (const auto &entry : entries) {
        if (entry.name == QLatin1String("en0"))
            return entry.ip;
    }
    if (entries.isEmpty())
        return std::nullopt;
    return entries.first().ip;
}

std::optional<QString> NetworkInterfaces::primaryIPv4Address()
{
    return primaryIPv4Address(NetworkInterfaceIPv4::addresses());
}

bool LocalNetworkURLSupport::isLocalNetworkHTTPURL(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return false;
    const QString host = url.host().trimmed();
    return !host.isEmpty() && LoopbackHost::isLocalNetworkHost(host);
}

} // namespace vantrel
