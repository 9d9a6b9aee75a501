#pragma once
// Whether the status item shows the gateway as asleep: never while the app is paused; always
// when unconfigured; in local mode while the process is stopped or failed; otherwise while
// the control channel is not connected.

#include "Vantrel/Gateway/GatewayProcessStatus.h"
#include "Vantrel/StatusItem/StatusMenuEnvironment.h"

namespace vantrel {

bool isGatewaySleeping(
    bool isPaused, MenuConnectionMode mode, const GatewayProcessStatus &process, const ControlChannelState &channel);

} // namespace vantrel
