#pragma once
// The chat methods as a live chat view needs them: "chat.send" streams its reply in several
// deltas over about a second, with a tool's start and result between them, and "chat.abort"
// ends a streaming run as "aborted". A message starting with "/fail" makes the send request
// fail; one starting with "/error" streams a little and ends the run with an error. Entries of
// the one handler table (DevGatewayHandlers.cpp).

#include "DevGatewayHandlers.h"

namespace vantrel::devgateway::chatdemo {

DevGatewayReply chatSend(DevGatewayState &state, const protocol::AnyCodable &params);
DevGatewayReply chatAbort(DevGatewayState &state, const protocol::AnyCodable &params);

// A conversation with every kind of row in the main session: thinking text, tool calls and
// their results, an image attachment and an HTML document. Asked for explicitly (the program
// does at start), since tests count the messages they made.
void seedChatDemo(DevGatewayState &state);

} // namespace vantrel::devgateway::chatdemo
