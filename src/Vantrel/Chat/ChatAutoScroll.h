#pragma once
// When the chat list follows new content: a small state machine fed with the changes the view
// sees. Each input returns what the view should do (nothing, jump to the end, or scroll to the
// end animated). It reacts to changes only, never to the values present at the start.
//
// A user who scrolls away stops the list following a streaming reply; the next send (or the
// next user message) brings it back to the end and pins it again.

#include <QUuid>

#include <optional>

namespace vantrel {

class ChatAutoScroll
{
public:
    enum class Action { none, jumpToBottom, scrollToBottom };

    // The user scrolled; `atBottom` tells whether the end anchor is now at the bottom edge.
    void userScrolled(bool atBottom);
    Action isLoadingChanged(bool isLoading);
    Action sessionKeyChanged();
    Action isSendingChanged(bool isSending);
    // The number of messages changed; the role and id of the last message, when there is one.
    Action messageCountChanged(bool lastIsUser, std::optional<QUuid> lastId);
    // pendingRunCount or the streaming text changed.
    Action runContentChanged();

    bool hasPerformedInitialScroll() const { return m_hasPerformedInitialScroll; }
    bool isPinnedToBottom() const { return m_isPinnedToBottom; }

private:
    bool m_hasPerformedInitialScroll = false;
    bool m_isPinnedToBottom = true;
    std::optional<QUuid> m_lastUserMessageID;
};

} // namespace vantrel
