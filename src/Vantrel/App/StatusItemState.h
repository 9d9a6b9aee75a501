#pragma once
// What the status icon shows, from the app's state: whether the gateway counts as sleeping.

#include "ConnectionMode.h"

namespace vantrel::StatusItemState {

struct Inputs
{
    bool isPaused = false;
    ConnectionMode mode = ConnectionMode::unconfigured;
    // The local gateway's process has failed or is stopped.
    bool localGatewayDown = false;
    bool controlChannelConnected = false;
};

bool isGatewaySleeping(const Inputs &inputs);
// The button is drawn disabled while paused or while the gateway sleeps.
bool appearsDisabled(const Inputs &inputs);

} // namespace vantrel::StatusItemState
