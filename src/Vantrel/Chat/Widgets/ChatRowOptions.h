#pragma once
// How the chat list builds its rows: the chat's style and Markdown flavour, the colour of the
// user's bubbles, whether tool calls and results show, and what the rows reach outside through.

#include "Vantrel/Chat/ChatViewStyle.h"
#include "VantrelChatUI/ChatMarkdownRenderer.h"

#include <QColor>

#include <optional>

namespace vantrel {

struct ChatViewEnvironment;

struct ChatRowOptions
{
    ChatViewStyle style = ChatViewStyle::standard;
    chat::ChatMarkdownVariant markdownVariant = chat::ChatMarkdownVariant::standard;
    std::optional<QColor> userAccent;
    bool showsAssistantTrace = false;
    const ChatViewEnvironment *environment = nullptr;
};

} // namespace vantrel
