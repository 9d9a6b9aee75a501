#include "GatewayEndpoint.h"

namespace vantrel {

QString GatewayEndpoint::description() const
{
    if (kind == Kind::service) {
        QString text = name + QLatin1Char('.') + type + QLatin1Char('.') + domain;
        if (interfaceName)
            text += QLatin1Char('@') + *interfaceName;
        return text;
    }
    const QString hostPart = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    return hostPart + QLatin1Char(':') + QString::number(port);
}

} // namespace vantrel
