#include "Vantrel/StatusItem/GatewaySleep.h"

namespace vantrel {

bool isGatewaySleeping(
    bool isPaused, MenuConnectionMode mode, const GatewayProcessStatus &process, const ControlChannelState &channel)
{
    if (isPaused)
        return false;
    if (mode == MenuConnectionMode::unconfigured)
        return true;
    if (mode == MenuConnectionMode::local
        && (process.kind == GatewayProcessStatus::Case::stopped || process.kind == GatewayProcessStatus::Case::failed))
        return true;
    return !channel.isConnected();
}

} // namespace vantrel
