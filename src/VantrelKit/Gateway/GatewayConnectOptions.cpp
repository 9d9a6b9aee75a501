#include "VantrelKit/Gateway/GatewayConnectOptions.h"

namespace vantrel {

GatewayConnectOptions GatewayConnectOptions::defaults()
{
    GatewayConnectOptions options;
    options.role = QStringLiteral("operator");
    options.scopes = { QStringLiteral("operator.admin"), QStringLiteral("operator.read"),
        QStringLiteral("operator.write"), QStringLiteral("operator.approvals"), QStringLiteral("operator.pairing") };
    options.clientId = QStringLiteral("vantrel-macos");
    options.clientMode = QStringLiteral("ui");
    options.includeDeviceIdentity = true;
    return options;
}

} // namespace vantrel
