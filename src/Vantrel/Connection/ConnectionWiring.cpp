#include "Vantrel/Connection/ConnectionWiring.h"

#include "Vantrel/State/AppState.h"
#include "Vantrel/Config/ConfigStore.h"
#include "Vantrel/Connection/ControlChannel.h"
#include "Vantrel/Connection/GatewayConnection.h"
#include "Vantrel/Connection/GatewayConnectionHealthProbe.h"
#include "Vantrel/Connection/LocalGatewayControl.h"
#include "Vantrel/Gateway/GatewayProcessManager.h"

#include <QTimer>

namespace vantrel::ConnectionWiring {

namespace {

class ProcessManagerControl final : public LocalGatewayControlling
{
public:
    void setActive(bool active) override { GatewayProcessManager::shared().setActive(active); }
    void stop() override { GatewayProcessManager::shared().stop(); }
};

GatewayProcessManager::ControlChannelState managerView(const ControlChannel::ConnectionState &state)
{
    using Kind = ControlChannel::ConnectionState::Kind;
    switch (state.kind) {
    case Kind::disconnected:
        return GatewayProcessManager::ControlChannelState::disconnected;
    case Kind::connecting:
        return GatewayProcessManager::ControlChannelState::connecting;
    case Kind::connected:
        return GatewayProcessManager::ControlChannelState::connected;
    case Kind::degraded:
        return GatewayProcessManager::ControlChannelState::degraded;
    }
    return GatewayProcessManager::ControlChannelState::disconnected;
}

} // namespace

void installLive()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;

    LocalGatewayControl::setShared(std::make_shared<ProcessManagerControl>());

    static GatewayConnectionHealthProbe probe;
    GatewayProcessManager &manager = GatewayProcessManager::shared();
    manager.setHealthProbe(&probe);
    manager.setControlChannelHooks([] { return managerView(ControlChannel::shared().state()); },
        [] {
            // From the event loop: the manager is inside its own attempt.
            QTimer::singleShot(0, &ControlChannel::shared(), [] { ControlChannel::shared().configure(); });
        });

    // The shared connection lives for the whole process: the store only borrows it.
    std::shared_ptr<ConfigGatewayRequester> requester(&GatewayConnection::shared(), [](ConfigGatewayRequester *) {});
    ConfigStore::shared().configure(
        requester, [] { return AppStateStore::shared().connectionMode() == ConnectionMode::remote; });
}

} // namespace vantrel::ConnectionWiring
