#pragma once
// The chat panel's decisions without widgets: what a bubble shows (display text, raw-error
// replies, images, the time label), the reply formatting (inline Markdown over escaped text,
// fenced code blocks), which text a regenerate, retry or saved edit sends, and where the panel
// window goes. The composer's rules are the chat composer's (ChatComposerSupport).

#include "VantrelChatUI/ChatMessageRecords.h"
#include "VantrelChatUI/ChatSessionRecords.h"

#include <QList>
#include <QLocale>
#include <QRect>
#include <QString>
#include <QTimeZone>
#include <QUuid>

#include <optional>

namespace vantrel {
class UserDefaults;
}

namespace vantrel::PanelChatLogic {

// ---- a message ----
// The user's own message: role exactly "user".
bool isUserMessage(const chat::VantrelChatMessage &message);
// Every text part's text, in order, with no separator.
QString joinedText(const chat::VantrelChatMessage &message);
// A raw error payload: a JSON object with an "error" member, or a leading "[CODE_WORDS]".
bool isRawErrorText(const QString &joined);
// Only replies are replaced: the user's own text is always shown as written.
bool isJSONError(const chat::VantrelChatMessage &message);
inline const QString errorReplacement = QStringLiteral("Something went wrong — please try again.");
// What the bubble shows, copies and reads: the apology for a raw error reply, else the joined
// text; for an empty text, nothing (user) or "..." (reply).
QString displayText(const chat::VantrelChatMessage &message);
bool isTypingIndicator(const chat::VantrelChatMessage &message);
// Parts with a type that is "image" or whose mime type starts with "image/".
QList<chat::VantrelChatMessageContent> imageContents(const chat::VantrelChatMessage &message);
// The image bytes of an image part: its string content decoded as strict base64; none otherwise.
std::optional<QByteArray> imageData(const chat::VantrelChatMessageContent &part);
// The time label: `timestampMs` (milliseconds since 1970) in the locale's short time format.
QString timeLabel(
    double timestampMs, const QLocale &locale = QLocale(), const QTimeZone &zone = QTimeZone::systemTimeZone());

// ---- reply formatting ----
struct TextPart
{
    QString text;
    bool isCode = false;
    std::optional<QString> language;
    friend bool operator==(const TextPart &, const TextPart &) = default;
};
inline const QString fenceMarker = QStringLiteral("```");
// Prose and fenced code parts, in order; a fence counts only at the very start of a line.
QList<TextPart> splitCodeBlocks(const QString &text);
// Heading lines ("# Title") become bold lines ("**Title**"); lines starting "**" get "**" appended.
QString rewriteHeadings(const QString &text);
// Inline Markdown (strong, emphasis, inline code, links) as rich text over HTML-escaped input;
// block syntax stays literal, white space and line breaks survive. Links are made only for
// http, https and mailto targets; other targets stay literal text.
QString inlineMarkdownHtml(const QString &text, const QString &linkColor = QString());
enum class ContentKind { codeBlocks, linkedText, plainText };
ContentKind contentKind(const QString &displayText);
bool isAllowedLinkTarget(const QString &target);

// ---- row actions ----
// The text a regenerate under `messageId` resends: the nearest earlier user message's first
// non-empty text; none when the message is gone or there is no such text.
std::optional<QString> regenerateText(const QList<chat::VantrelChatMessage> &messages, const QUuid &messageId);
// The text a retry of a user row resends: its first part's text; none for other rows.
std::optional<QString> retryText(const chat::VantrelChatMessage &message);
// The text an edit starts with: every text part, joined with no separator.
QString editText(const chat::VantrelChatMessage &message);
// The text a saved edit sends: trimmed; none when nothing is left.
std::optional<QString> savedEditText(const QString &editText);

// ---- the panel ----
// "chat-<milliseconds since 1970>".
QString newChatSessionKey(qint64 nowMs);
inline constexpr QSize panelSize { 440, 600 };
// 440 × 600 centred on the available area, as much of it as fits there; at 0, 0 without a screen.
QRect centeredPanelFrame(const std::optional<QRect> &availableArea);
// The thinking level panel chats share, under "vantrel.webchat.thinkingLevel".
inline const QString thinkingLevelDefaultsKey = QStringLiteral("vantrel.webchat.thinkingLevel");
std::optional<QString> persistedThinkingLevel(const UserDefaults &defaults);
void persistThinkingLevel(UserDefaults &defaults, const QString &level);

} // namespace vantrel::PanelChatLogic
