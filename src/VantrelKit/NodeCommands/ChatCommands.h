#pragma once
// The chat family (a chat message pushed to a node). Vocabulary only: this app serves none of it.

#include "VantrelProtocol/RecordCoding.h"

namespace vantrel {

enum class VantrelChatCommand { push };

struct VantrelChatPushParams
{
    QString text;
    std::optional<bool> speak;
    friend bool operator==(const VantrelChatPushParams &, const VantrelChatPushParams &) = default;
    VANTREL_RECORD(VantrelChatPushParams, VANTREL_FIELD("text", text), VANTREL_FIELD("speak", speak))
};

struct VantrelChatPushPayload
{
    std::optional<QString> messageId;
    friend bool operator==(const VantrelChatPushPayload &, const VantrelChatPushPayload &) = default;
    VANTREL_RECORD(VantrelChatPushPayload, VANTREL_FIELD("messageId", messageId))
};

} // namespace vantrel

VANTREL_STRING_ENUM(vantrel::VantrelChatCommand, { vantrel::VantrelChatCommand::push, "chat.push" })
