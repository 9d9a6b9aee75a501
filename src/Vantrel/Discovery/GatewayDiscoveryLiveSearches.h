#pragma once
// The discovery model as the app runs it: the fallback searches bound to the real tools (dig
// through the process runner, the Tailscale tool's status, secure WebSocket probes) and
// switched on. Screens create their model through makeGatewayDiscoveryModel().

#include "VantrelDiscovery/GatewayDiscoveryModel.h"

namespace vantrel {

class ProcessRunner;

namespace GatewayDiscoveryLiveSearches {

inline const QString digPath = QStringLiteral("/usr/bin/dig");

// dig with the arguments under the limit; its trimmed standard output, or none. The exit status
// is not looked at.
QCoro::Task<std::optional<QString>> runDig(ProcessRunner &runner, QStringList arguments, double timeoutSeconds);

WideAreaGatewayDiscovery::DiscoveryContext wideAreaContext(ProcessRunner *runner = nullptr);
TailscaleServeGatewayDiscovery::DiscoveryContext tailscaleServeContext(ProcessRunner *runner = nullptr);
GatewayDiscoverySearches searches(ProcessRunner *runner = nullptr);

} // namespace GatewayDiscoveryLiveSearches

// The app's model: the instance's display name for the local test, live searches, fallbacks on.
std::unique_ptr<GatewayDiscoveryModel> makeGatewayDiscoveryModel(bool filterLocalGateways, QObject *parent = nullptr);

} // namespace vantrel
