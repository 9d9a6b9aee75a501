#include "Vantrel/Chat/ChatAutoScroll.h"

namespace vantrel {

void ChatAutoScroll::userScrolled(bool atBottom)
{
    m_isPinnedToBottom = atBottom;
}

ChatAutoScroll::Action ChatAutoScroll::isLoadingChanged(bool isLoading)
{
    if (isLoading || m_hasPerformedInitialScroll)
        return Action::none;
    m_hasPerformedInitialScroll = true;
    m_isPinnedToBottom = true;
    return Action::jumpToBottom;
}

ChatAutoScroll::Action ChatAutoScroll::sessionKeyChanged()
{
    m_hasPerformedInitialScroll = false;
    m_isPinnedToBottom = true;
    return Action::none;
}

ChatAutoScroll::Action ChatAutoScroll::isSendingChanged(bool isSending)
{
    if (!isSending || !m_hasPerformedInitialScroll)
        return Action::none;
    m_isPinnedToBottom = true;
    return Action::scrollToBottom;
}

ChatAutoScroll::Action ChatAutoScroll::messageCountChanged(bool lastIsUser, std::optional<QUuid> lastId)
{
    if (!m_hasPerformedInitialScroll)
        return Action::none;
    if (lastId && lastIsUser && lastId != m_lastUserMessageID) {
        m_lastUserMessageID = lastId;
        m_isPinnedToBottom = true;
        return Action::scrollToBottom;
    }
    return m_isPinnedToBottom ? Action::scrollToBottom : Action::none;
}

ChatAutoScroll::Action ChatAutoScroll::runContentChanged()
{
    return m_hasPerformedInitialScroll && m_isPinnedToBottom ? Action::scrollToBottom : Action::none;
}

} // namespace vantrel
