// Applying a history payload, and the small normalisers.
#include "VantrelChatViewModel.h"

#include "ChatHistoryMessages.h"

namespace vantrel::chat {

std::optional<QString> VantrelChatViewModel::normalizedThinkingLevel(const std::optional<QString> &level)
{
    if (!level)
        return std::nullopt;
    const QString normalized = level->trimmed().toLower();
    if (thinkingLevels.contains(normalized))
        return normalized;
    return std::nullopt;
}

QString VantrelChatViewModel::normalizedSelectionID(const QString &selectionID)
{
    const QString trimmed = selectionID.trimmed();
    return trimmed.isEmpty() ? defaultModelSelectionID : trimmed;
}

void VantrelChatViewModel::applyHistory(const VantrelChatHistoryPayload &history)
{
    setMessages(ChatHistoryMessages::reconcileMessageIDs(
        m_messages, ChatHistoryMessages::decodeMessages(history.messages.value_or(QList<AnyCodable>()))));
    setSessionId(history.sessionId);
    if (!m_prefersExplicitThinkingLevel) {
        if (const auto level = normalizedThinkingLevel(history.thinkingLevel))
            setThinkingLevel(*level);
    }
}

} // namespace vantrel::chat
