#pragma once
// Which pushed gateway messages mean that the conversation history has changed: a new or
// renewed connection (its hello), lost events (a sequence gap) and the end of any chat run of
// any session ("chat" events whose state is final, error or aborted). Streaming states and
// every other event leave the history alone. Asked for every push, so it reads only the event
// name and, for "chat", one member of the payload.

#include "VantrelKit/Gateway/GatewayPush.h"

namespace vantrel::HistoryRefreshPolicy {

bool shouldRefresh(const GatewayPush &push);

} // namespace vantrel::HistoryRefreshPolicy
