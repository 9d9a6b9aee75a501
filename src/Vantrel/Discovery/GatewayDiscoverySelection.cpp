#include "GatewayDiscoverySelection.h"

#include "Vantrel/Config/VantrelConfigFile.h"
#include "Vantrel/Gateway/CommandResolver.h"
#include "Vantrel/Platform/ProcessInfoSupport.h"
#include "Vantrel/Platform/UserDefaults.h"
#include "Vantrel/State/AppState.h"
#include "VantrelKit/Logging/Logger.h"

namespace vantrel {

namespace GatewayDiscoveryHelpers {

std::optional<QString> resolvedServiceHost(const DiscoveredGateway &gateway)
{
    if (!gateway.serviceHost)
        return std::nullopt;
    const QString host = gateway.serviceHost->trimmed();
    if (host.isEmpty())
        return std::nullopt;
    return host;
}

std::optional<QString> sshTarget(const DiscoveredGateway &gateway, const QString &loginName)
{
    const auto host = resolvedServiceHost(gateway);
    if (!host)
        return std::nullopt;
    const QString target = GatewayRecords::buildSSHTarget(loginName, *host, gateway.sshPort);
    // Offered only when the app's one target parser, which the tunnel and the remote settings
    // read it with, gives back the same host and port.
    const auto parsed = CommandResolver::parseSSHTarget(target);
    if (!parsed || parsed->host != *host || parsed->port != gateway.sshPort)
        return std::nullopt;
    return target;
}

std::optional<QString> sshTarget(const DiscoveredGateway &gateway)
{
    return sshTarget(gateway, ProcessInfoSupport::loginName());
}

bool isLoopbackHost(const QString &host)
{
    const QString h = host.trimmed().toLower();
    if (h.isEmpty())
        return false;
    return h == QLatin1String("localhost") || h == QLatin1String("::1") || h == QLatin1String("0:0:0:0:0:0:0:1")
        || h.startsWith(QLatin1String("::ffff:127.")) || h.startsWith(QLatin1String("127."));
}

std::optional<QString> directGatewayUrl(
    const std::optional<QString> &serviceHost, const std::optional<qint64> &servicePort)
{
    if (!serviceHost)
        return std::nullopt;
    const QString host = serviceHost->trimmed();
    if (host.isEmpty() || !servicePort || *servicePort < 1 || *servicePort > 65535)
        return std::nullopt;
    // An announced host is spliced into a URL: nothing that would change the URL's structure.
    for (const QChar c : host) {
        if (c.isSpace() || c == QLatin1Char('/') || c == QLatin1Char('?') || c == QLatin1Char('#')
            || c == QLatin1Char('@') || c == QLatin1Char('\\') || c == QLatin1Char('[') || c == QLatin1Char(']')
            || c.unicode() < 0x20)
            return std::nullopt;
    }
    const bool loopback = isLoopbackHost(host);
    const QString scheme = loopback ? QStringLiteral("ws") : QStringLiteral("wss");
    const qint64 defaultPort = loopback ? 80 : 443;
    const QString hostPart = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    QString url = scheme + QStringLiteral("://") + hostPart;
    if (*servicePort != defaultPort)
        url += QLatin1Char(':') + QString::number(*servicePort);
    return url;
}

} // namespace GatewayDiscoveryHelpers

namespace GatewayDiscoverySelectionSupport {

ConfigWriter liveConfigWriter()
{
    auto report = [](const ConfigSaveOutcome &outcome) {
        if (outcome.status == ConfigSaveOutcome::Status::invalid || outcome.status == ConfigSaveOutcome::Status::failed)
            Logger::make(QStringLiteral("gateway-discovery"))
                .warning(QStringLiteral("discovery: remote url not saved"),
                    { { QStringLiteral("error"), outcome.message } });
    };
    return { [report](const QString &host, qint64 port) { report(VantrelConfigFile::setRemoteGatewayUrl(host, port)); },
        [report] { report(VantrelConfigFile::clearRemoteGatewayUrl()); } };
}

RemoteTransport preferredTransport(const DiscoveredGateway &gateway, RemoteTransport current)
{
    if (!GatewayDiscoveryHelpers::directGatewayUrl(gateway.serviceHost, gateway.servicePort))
        return current;
    if (gateway.stableID.startsWith(QLatin1String("tailscale-serve|")))
        return RemoteTransport::direct;
    const auto host = GatewayDiscoveryHelpers::resolvedServiceHost(gateway);
    if (!host)
        return current;
    if (host->toLower().endsWith(GatewayDiscoveryHelpers::tailnetDomainSuffix))
        return RemoteTransport::direct;
    return current;
}

void applyRemoteSelection(const DiscoveredGateway &gateway, AppState &state, const ConfigWriter &config,
    const std::function<QString()> &loginName)
{
    const RemoteTransport transport = preferredTransport(gateway, state.remoteTransport());
    if (transport != state.remoteTransport())
        state.setRemoteTransport(transport);
    state.setRemoteUrl(
        GatewayDiscoveryHelpers::directGatewayUrl(gateway.serviceHost, gateway.servicePort).value_or(QString()));
    const auto target = loginName ? GatewayDiscoveryHelpers::sshTarget(gateway, loginName())
                                  : GatewayDiscoveryHelpers::sshTarget(gateway);
    state.setRemoteTarget(target.value_or(QString()));
    const auto host = GatewayDiscoveryHelpers::resolvedServiceHost(gateway);
    if (host && gateway.servicePort && *gateway.servicePort >= 1 && *gateway.servicePort <= 65535)
        config.setRemoteGatewayUrl(*host, *gateway.servicePort);
    else
        config.clearRemoteGatewayUrl();
}

} // namespace GatewayDiscoverySelectionSupport
} // namespace vantrel
