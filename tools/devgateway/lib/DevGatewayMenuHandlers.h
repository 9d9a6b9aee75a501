#pragma once
// The methods behind the status menu: the session list and its commands, provider usage, the
// daily cost account and the node list. Entries of the one handler table (DevGatewayHandlers.cpp).

#include "DevGatewayHandlers.h"

namespace vantrel::devgateway::menu {

DevGatewayReply sessionsList(DevGatewayState &state, const protocol::AnyCodable &params);
DevGatewayReply sessionsPatch(DevGatewayState &state, const protocol::AnyCodable &params);
DevGatewayReply sessionsReset(DevGatewayState &state, const protocol::AnyCodable &params);
DevGatewayReply sessionsCompact(DevGatewayState &state, const protocol::AnyCodable &params);
DevGatewayReply sessionsDelete(DevGatewayState &state, const protocol::AnyCodable &params);
DevGatewayReply usageStatus(DevGatewayState &state, const protocol::AnyCodable &params);
DevGatewayReply usageCost(DevGatewayState &state, const protocol::AnyCodable &params);
DevGatewayReply nodeList(DevGatewayState &state, const protocol::AnyCodable &params);

} // namespace vantrel::devgateway::menu
