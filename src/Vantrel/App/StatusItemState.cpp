#include "StatusItemState.h"

namespace vantrel::StatusItemState {

bool isGatewaySleeping(const Inputs &inputs)
{
    if (inputs.isPaused)
        return false;
    if (inputs.mode == ConnectionMode::unconfigured)
        return true;
    if (inputs.mode == ConnectionMode::local && inputs.localGatewayDown)
        return true;
    return !inputs.controlChannelConnected;
}

bool appearsDisabled(const Inputs &inputs)
{
    return inputs.isPaused || isGatewaySleeping(inputs);
}

} // namespace vantrel::StatusItemState
