#pragma once

#include "AgentDeepLink.h"
#include "GatewayConnectDeepLink.h"

#include <variant>

namespace vantrel {

// A parsed link of the "vantrel" scheme: an agent turn or a gateway to connect to.
using DeepLinkRoute = std::variant<AgentDeepLink, GatewayConnectDeepLink>;

} // namespace vantrel
