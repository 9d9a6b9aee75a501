#pragma once
// Binds the status item to the application state: the label's inputs and the effective icon
// state are read from AppState on every update.

#include "Vantrel/State/AppState.h"
#include "Vantrel/StatusItem/CritterStatusLabel.h"
#include "Vantrel/StatusItem/StatusMenuEnvironment.h"

namespace vantrel::StatusItemAppState {

MenuConnectionMode menuConnectionMode(ConnectionMode mode);
MenuRemoteTransport menuRemoteTransport(RemoteTransport transport);
// The stored override; a value that names no choice counts as "system".
IconOverrideSelection iconOverride(const AppState &state);
// `derived` is the work-activity store's icon state.
CritterLabelInputs labelInputs(const AppState &state, const GatewayProcessStatus &process,
    const ControlChannelState &channel, const IconState &derived);

} // namespace vantrel::StatusItemAppState
