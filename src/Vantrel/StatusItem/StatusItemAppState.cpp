#include "Vantrel/StatusItem/StatusItemAppState.h"

#include "Vantrel/StatusItem/GatewaySleep.h"

namespace vantrel {

MenuConnectionMode StatusItemAppState::menuConnectionMode(ConnectionMode mode)
{
    switch (mode) {
    case ConnectionMode::unconfigured:
        return MenuConnectionMode::unconfigured;
    case ConnectionMode::local:
        return MenuConnectionMode::local;
    case ConnectionMode::cloud:
        return MenuConnectionMode::cloud;
    case ConnectionMode::remote:
        return MenuConnectionMode::remote;
    }
    return MenuConnectionMode::unconfigured;
}

MenuRemoteTransport StatusItemAppState::menuRemoteTransport(RemoteTransport transport)
{
    return transport == RemoteTransport::direct ? MenuRemoteTransport::direct : MenuRemoteTransport::ssh;
}

IconOverrideSelection StatusItemAppState::iconOverride(const AppState &state)
{
    return IconOverrideSelections::fromRawValue(state.iconOverride()).value_or(IconOverrideSelection::system);
}

CritterLabelInputs StatusItemAppState::labelInputs(const AppState &state, const GatewayProcessStatus &process,
    const ControlChannelState &channel, const IconState &derived)
{
    const bool sleeping
        = isGatewaySleeping(state.isPaused(), menuConnectionMode(state.connectionMode()), process, channel);
    CritterLabelInputs in;
    in.isPaused = state.isPaused();
    in.isSleeping = sleeping;
    in.isWorking = state.isWorking();
    in.earBoostActive = state.earBoostActive();
    in.blinkTick = state.blinkTick();
    in.sendCelebrationTick = state.sendCelebrationTick();
    in.gatewayStatus = process;
    in.animationsEnabled = state.iconAnimationsEnabled() && !sleeping;
    in.iconState = effectiveIconState(iconOverride(state), derived);
    in.hasUnreadMessage = state.hasUnreadMessage();
    return in;
}

} // namespace vantrel
