#include "Vantrel/Connection/RemoteTunnelManager.h"

#include "VantrelKit/Gateway/GatewayErrors.h"
#include "VantrelKit/Lifetime/SharedInstance.h"

namespace vantrel::RemoteTunnelManager {

namespace {

class NoRemoteTunnel : public RemoteTunnelManaging
{
public:
    QCoro::Task<std::optional<quint16>> controlTunnelPortIfRunning() override { co_return std::nullopt; }
    QCoro::Task<quint16> ensureControlTunnel() override
    {
        throw GatewayTransportError(
            QStringLiteral("RemoteTunnel"), 2, QStringLiteral("SSH tunnels are not available in this build"));
        co_return quint16(0);
    }
    QCoro::Task<void> stopAll() override { co_return; }
};

} // namespace

RemoteTunnelManaging &shared()
{
    static NoRemoteTunnel none;
    return SharedInstance<RemoteTunnelManaging>::getOr(none);
}

} // namespace vantrel::RemoteTunnelManager
