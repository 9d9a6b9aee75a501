#pragma once
// The token and password the gateway's user service was installed with, read from the
// Environment= lines of its systemd unit ("ai.vantrel.gateway.service").

#include "GatewayEndpointStore.h"

namespace vantrel::GatewayServiceUnit {

// $XDG_CONFIG_HOME/systemd/user/ai.vantrel.gateway.service
QString unitPath();
// None when the unit is missing or unreadable.
std::optional<GatewayServiceCredentials> readCredentials(const QString &path = unitPath());

} // namespace vantrel::GatewayServiceUnit
