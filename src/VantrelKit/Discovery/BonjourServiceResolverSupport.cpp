#include "BonjourServiceResolverSupport.h"

namespace vantrel::BonjourServiceResolverSupport {

void start(DnsServiceResolver &resolver, const GatewayEndpoint &service, double timeoutSeconds)
{
    resolver.resolve(service, timeoutSeconds);
}

std::optional<QString> normalizeHost(const std::optional<QString> &host)
{
    if (!host)
        return std::nullopt;
    QString trimmed = host->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    if (trimmed.endsWith(QLatin1Char('.')))
        trimmed.chop(1);
    return trimmed;
}

} // namespace vantrel::BonjourServiceResolverSupport
