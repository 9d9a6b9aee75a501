#pragma once
// Which messages of a history the chat view draws as rows, and what a row's body is made of.
//
// Tool results are folded into the assistant message that called them; each remaining message
// stays only when it has something to show for the current trace setting. Plain functions of
// the view model's state, without widgets; the view and the notices call them.

#include "Vantrel/Chat/ChatViewStyle.h"
#include "VantrelChatUI/ChatMessageRecords.h"
#include "VantrelChatUI/ChatSessionRecords.h"

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

namespace vantrel::chat {
class VantrelChatViewModel;
}

namespace vantrel::ChatVisibleMessages {

using chat::VantrelChatMessage;
using chat::VantrelChatMessageContent;

bool isUserRole(const QString &role);
bool isToolResultRole(const QString &role);

// The texts of the text parts (a part without a type is text), joined by line feeds, trimmed.
QString primaryText(const VantrelChatMessage &message);
// Tool-call parts: types toolcall/tool_call/tooluse/tool_use (any case), or a name and arguments.
QList<VantrelChatMessageContent> toolCalls(const VantrelChatMessage &message);
// Parts of type toolresult/tool_result (any case).
QList<VantrelChatMessageContent> inlineToolResults(const VantrelChatMessage &message);
// Parts whose type is exactly "file" or "attachment".
QList<VantrelChatMessageContent> inlineAttachments(const VantrelChatMessage &message);

QList<VantrelChatMessage> mergeToolResults(const QList<VantrelChatMessage> &messages);
bool shouldDisplayMessage(const VantrelChatMessage &message, bool showsAssistantTrace);
QList<VantrelChatMessage> visibleMessages(
    const QList<VantrelChatMessage> &messages, ChatViewStyle style, bool showsAssistantTrace);

// Whether streaming text gives at least one segment for the trace setting.
bool streamingTextShows(const std::optional<QString> &text, bool showsAssistantTrace);

// What the list and the notices read of a view model.
struct ChatListState
{
    QList<VantrelChatMessage> messages;
    std::optional<QString> streamingAssistantText;
    int pendingRunCount = 0;
    int pendingToolCallCount = 0;
    bool isLoading = false;
    std::optional<QString> errorText;

    static ChatListState of(const chat::VantrelChatViewModel &model);
};

bool hasVisibleMessageListContent(const ChatListState &state, ChatViewStyle style, bool showsAssistantTrace);
bool showsEmptyState(const ChatListState &state, bool showsAssistantTrace);

// "<emoji> <title>" of a tool name ("tool" when absent or empty).
QString toolTitle(const std::optional<QString> &toolName);
// The concatenated texts of all parts that have one (what copy and read aloud use).
QString messageText(const VantrelChatMessage &message);
// The image of an attachment part, when its MIME type is an image type, its content strict
// Base64 and the bytes a readable image; absent otherwise.
std::optional<QByteArray> attachmentImageBytes(const VantrelChatMessageContent &part);

} // namespace vantrel::ChatVisibleMessages

namespace vantrel::ChatNotices {

enum class Kind { none, banner, card, emptyState };

struct Presentation
{
    QString title;
    QString symbol;
};

// errorText trimmed; absent when blank.
std::optional<QString> activeErrorText(const std::optional<QString> &errorText);
Presentation errorPresentation(const QString &errorText);
Kind choose(const ChatVisibleMessages::ChatListState &state, ChatViewStyle style, bool showsAssistantTrace);

} // namespace vantrel::ChatNotices

namespace vantrel::ChatToolResultLines {

constexpr int collapsedLineCount = 8;
// The formatted text split at line breaks; CR LF is one break.
QStringList lines(const QString &formatted);
// The first eight lines and an ellipsis line while collapsed and longer; else the whole text.
QString displayText(const QString &formatted, bool expanded);
bool isCollapsible(const QString &formatted);

} // namespace vantrel::ChatToolResultLines
