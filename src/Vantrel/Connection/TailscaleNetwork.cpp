#include "TailscaleNetwork.h"

#include "Vantrel/Platform/NetworkAddressWatch.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QThread>

namespace vantrel::TailscaleNetwork {

namespace {
bool inCgnatRange(const QHostAddress &address)
{
    return address.protocol() == QAbstractSocket::IPv4Protocol
        && address.isInSubnet(QHostAddress(QStringLiteral("100.64.0.0")), 10);
}
} // namespace

std::optional<QString> detectTailnetIPv4()
{
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const auto &iface : interfaces) {
        if (!(iface.flags() & QNetworkInterface::IsUp))
            continue;
        const auto entries = iface.addressEntries();
        for (const auto &entry : entries) {
            if (inCgnatRange(entry.ip()))
                return entry.ip().toString();
        }
    }
    return std::nullopt;
}

std::optional<QString> currentTailnetIPv4()
{
    const QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return detectTailnetIPv4();
    const NetworkAddressWatch &watch = NetworkAddressWatch::shared();
    if (!watch.isWatching())
        return detectTailnetIPv4();
    struct Known
    {
        const NetworkAddressWatch *watch = nullptr;
        quint64 generation = 0;
        std::optional<QString> address;
    };
    static Known known;
    if (known.watch != &watch || known.generation != watch.generation())
        known = { &watch, watch.generation(), detectTailnetIPv4() };
    return known.address;
}

bool isTailnetHost(const QString &rawHost)
{
    QString host = rawHost.trimmed().toLower();
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    if (host.endsWith(QLatin1Char('.')))
        host.chop(1);
    if (host.endsWith(QLatin1String(".ts.net")))
        return true;
    QHostAddress address;
    if (!address.setAddress(host))
        return false;
    if (inCgnatRange(address))
        return true;
    return address.protocol() == QAbstractSocket::IPv6Protocol
        && address.isInSubnet(QHostAddress(QStringLiteral("fd7a:115c:a1e0::")), 48);
}

} // namespace vantrel::TailscaleNetwork
