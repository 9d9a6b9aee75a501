#include "Vantrel/Connection/RemoteTunnelManager.h"

#include "VantrelKit/Gateway/GatewayErrors.h"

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

std::shared_ptr<RemoteTunnelManaging> &remoteTunnelManagerSlot()
{
    static std::shared_ptr<RemoteTunnelManaging> manager = std::make_shared<NoRemoteTunnel>();
    return manager;
}

} // namespace

RemoteTunnelManaging &shared()
{
    return *remoteTunnelManagerSlot();
}

void setShared(std::shared_ptr<RemoteTunnelManaging> manager)
{
    remoteTunnelManagerSlot() = manager ? std::move(manager) : std::make_shared<NoRemoteTunnel>();
}

} // namespace vantrel::RemoteTunnelManager
