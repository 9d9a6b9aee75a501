#include "DevGatewayConnection.h"

#include "LoopbackGatewayConnection.h"

namespace vantrel::viewshots {

std::unique_ptr<GatewayConnection> devGatewayConnection(const QUrl &url, const QString &token)
{
    return test::loopbackConnection({ url, token, std::nullopt }, test::unwiredConnectionEnvironment());
}

} // namespace vantrel::viewshots
