#include "Vantrel/Connection/ConnectionWiring.h"

#include "Vantrel/Config/ConfigStore.h"
#include "Vantrel/Connection/ConnectionModeSource.h"
#include "Vantrel/Connection/ControlChannel.h"
#include "Vantrel/Connection/GatewayConnection.h"
#include "Vantrel/Connection/GatewayConnectionHealthProbe.h"
#include "Vantrel/Connection/LocalGatewayControl.h"
#include "Vantrel/Gateway/GatewayProcessManager.h"
#include "VantrelKit/Lifetime/SharedInstance.h"

#include "VantrelKit/Async/Detached.h"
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

std::shared_ptr<void> installLive()
{
    auto control = std::make_shared<ProcessManagerControl>();
    auto controlInstalled = std::make_shared<SharedInstance<LocalGatewayControlling>::Scoped>(*control);

    auto probe = std::make_shared<GatewayConnectionHealthProbe>();
    GatewayProcessManager &manager = GatewayProcessManager::shared();
    manager.setHealthProbe(probe.get());
    manager.setControlChannelHooks([] { return managerView(ControlChannel::shared().state()); },
        [] {
            // From the event loop: the manager is inside its own attempt.
            QTimer::singleShot(0, &ControlChannel::shared(), [] {
                runDetached(ControlChannel::shared().configure(), QStringLiteral("Control channel: configure"));
            });
        });

    // The store only borrows the connection: the composition root owns both and drops the
    // store's borrow first.
    std::shared_ptr<ConfigGatewayRequester> requester(&GatewayConnection::shared(), [](ConfigGatewayRequester *) {});
    ConfigStore::shared().configure(
        requester, [] { return ConnectionModeSource::shared().connectionMode() == ConnectionMode::remote; });

    return std::shared_ptr<void>(nullptr, [probe, control, controlInstalled](void *) mutable {
        ConfigStore::shared().configure(nullptr, nullptr);
        GatewayProcessManager &manager = GatewayProcessManager::shared();
        manager.setControlChannelHooks([] { return GatewayProcessManager::ControlChannelState::disconnected; }, [] {});
        manager.setHealthProbe(nullptr);
        controlInstalled.reset();
        control.reset();
    });
}

} // namespace vantrel::ConnectionWiring
