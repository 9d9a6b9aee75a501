#include "Vantrel/Connection/HistoryRefreshPolicy.h"

namespace vantrel::HistoryRefreshPolicy {

namespace {

bool isTerminalChatState(const QString &state)
{
    // QString::trimmed() drops tabs, every space separator and the line breaks.
    const QString s = state.trimmed().toLower();
    return s == QLatin1String("final") || s == QLatin1String("error") || s == QLatin1String("aborted");
}

} // namespace

bool shouldRefresh(const GatewayPush &push)
{
    if (push.snapshot() || push.seqGap())
        return true;
    const protocol::EventFrame *event = push.event();
    if (!event || event->event != QLatin1String("chat") || !event->payload || !event->payload->isObject())
        return false;
    const protocol::AnyCodable *state = event->payload->find(QStringLiteral("state"));
    return isTerminalChatState(state && state->isString() ? state->asString() : QString());
}

} // namespace vantrel::HistoryRefreshPolicy
