#pragma once
// The messages of a chat history as the view shows them: decoded leniently (an entry that
// does not decode is skipped), stripped of the metadata the gateway prepends to inbound
// text, deduplicated, and given back the ids they had before a reload so the view keeps its
// rows. Pure functions; safe on any thread.

#include "ChatMessageRecords.h"

#include <QList>
#include <QString>

#include <optional>

namespace vantrel::chat {

class ChatHistoryMessages
{
public:
    static QList<VantrelChatMessage> decodeMessages(const QList<AnyCodable> &raw);
    static VantrelChatMessage stripInboundMetadata(const VantrelChatMessage &message);
    static QList<VantrelChatMessage> reconcileMessageIDs(
        const QList<VantrelChatMessage> &previous, const QList<VantrelChatMessage> &incoming);
    static std::optional<QString> messageIdentityKey(const VantrelChatMessage &message);
    static std::optional<QString> dedupeKey(const VantrelChatMessage &message);
    static QList<VantrelChatMessage> dedupeMessages(const QList<VantrelChatMessage> &messages);
    static bool matchesCurrentSessionKey(const QString &incoming, const QString &current);
};

} // namespace vantrel::chat
