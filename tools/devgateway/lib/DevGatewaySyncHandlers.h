#pragma once
// The account's synced conversations as the gateway relays them: "sync.chats" lists them,
// "sync.messages" gives one chat's messages, "sync.share" makes a link to a session (or
// answers null, or fails, as "dev.sync.share" with {"answer": "link"|"null"|"error"} asks).
// Entries of the one handler table (DevGatewayHandlers.cpp).

#include "DevGatewayHandlers.h"

#include <optional>

namespace vantrel::devgateway::sync {

DevGatewayReply syncChats(DevGatewayState &state, const protocol::AnyCodable &params);
DevGatewayReply syncMessages(DevGatewayState &state, const protocol::AnyCodable &params);
DevGatewayReply syncShare(DevGatewayState &state, const protocol::AnyCodable &params);
DevGatewayReply devSyncShare(DevGatewayState &state, const protocol::AnyCodable &params);

// The title the gateway derived for a session: a seeded one, else the first line of its first
// user message; none for a session without either.
std::optional<QString> derivedTitle(const DevGatewayState &state, const QString &key);

// Synced conversations for `make run`: one mirroring the main session, one without a title and
// two of the web account alone; derived titles that carry channel metadata (a stamp, a sender
// block) for the seeded sessions; and the user's "displayName" in the configuration.
void seedSync(DevGatewayState &state);

} // namespace vantrel::devgateway::sync
