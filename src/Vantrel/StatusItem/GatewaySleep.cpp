#include "Vantrel/StatusItem/GatewaySleep.h"

namespace vantrel {

bool isGatewaySleeping(bool isPaused, MenuConnectionMode mode, const MenuGatewayProcessStatus &process,
                       const ControlChannelState &channel)
{
    if (isPaused)
        return false;
    if (mode == MenuConnectionMode::unconfigured)
        return true;
    if (mode == MenuConnectionMode::local
        && (process.kind == MenuGatewayProcessStatus::Kind::stopped || process.kind == MenuGatewayProcessStatus::Kind::failed))
        return true;
    return !channel.isConnected();
}

} // namespace vantrel
