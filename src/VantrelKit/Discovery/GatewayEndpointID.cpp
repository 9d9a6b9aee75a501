#include "GatewayEndpointID.h"

#include "BonjourEscapes.h"

#include <QRegularExpression>

namespace vantrel::GatewayEndpointID {

QString normalizeServiceNameForID(const QString &name)
{
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    return BonjourEscapes::decode(name).split(whiteSpace, Qt::SkipEmptyParts).join(QLatin1Char(' ')).trimmed();
}

QString stableID(const GatewayEndpoint &endpoint)
{
    if (endpoint.kind != GatewayEndpoint::Kind::service)
        return endpoint.description();
    return endpoint.type + QLatin1Char('|') + endpoint.domain + QLatin1Char('|')
        + normalizeServiceNameForID(endpoint.name);
}

QString prettyDescription(const GatewayEndpoint &endpoint)
{
    return BonjourEscapes::decode(endpoint.description());
}

} // namespace vantrel::GatewayEndpointID
