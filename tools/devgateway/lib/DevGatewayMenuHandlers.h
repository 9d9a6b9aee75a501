#pragma once
// The methods behind the status menu that the chat transport does not need: compacting and
// deleting sessions, provider usage, the daily cost account and the node list. Entries of the
// one handler table (DevGatewayHandlers.cpp). The session list itself, patch and reset are the
// chat transport's handlers, over the same state.

#include "DevGatewayHandlers.h"

namespace vantrel::devgateway::menu {

DevGatewayReply sessionsCompact(DevGatewayState &state, const protocol::AnyCodable &params);
DevGatewayReply sessionsDelete(DevGatewayState &state, const protocol::AnyCodable &params);
DevGatewayReply usageStatus(DevGatewayState &state, const protocol::AnyCodable &params);
DevGatewayReply usageCost(DevGatewayState &state, const protocol::AnyCodable &params);
DevGatewayReply nodeList(DevGatewayState &state, const protocol::AnyCodable &params);

// A realistic session store for looking at the menu: the main session and others of the last
// day with transcripts, token counts and names; every kind (direct, group, global, unknown),
// both flags, models of their own and sessions without name, model, id or time; and a default
// model named by provider. Asked for explicitly (the program does at start), since
// tests of the chat transport count the sessions they made.
void seedSessions(DevGatewayState &state);

} // namespace vantrel::devgateway::menu
