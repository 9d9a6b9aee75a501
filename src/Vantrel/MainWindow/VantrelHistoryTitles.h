#pragma once
// Short human titles for conversations, and the relative time of their last update, as the
// history list, its rows and the share text show them.
//
// The gateway names a conversation by whatever it has: a title derived from the first message,
// a display name a user or a channel set, a group's subject. Those often begin with metadata
// the gateway wraps around channel messages (sender blocks marked untrusted, bracketed stamps,
// JSON code blocks, a "System:" line) or are bare user handles; none of that becomes a title.
// Lengths count user-perceived characters. All of it is pure; the titles are shown as plain text.

#include "VantrelChatUI/ChatSessionRecords.h"

#include <QDateTime>
#include <QString>

namespace vantrel::VantrelHistoryTitles {

// The display title of a session entry, as plain text; never empty. A display name (the user's
// rename, or a channel's name) comes first, then the derived title, then the subject.
QString friendlyName(const chat::VantrelChatSessionEntry &entry);
// "5 min. ago", "in 2 hr.": the time since (or until) a timestamp in seconds or milliseconds
// since 1970 (above 1e12 counts as milliseconds).
QString relativeTime(double timestamp, const QDateTime &now = QDateTime::currentDateTimeUtc());

// The rules friendlyName() is made of.
// What a reader sees of a Markdown text: "**bold**" reads "bold"; text without markup unchanged.
QString markdownAsPlainText(const QString &text);
bool looksLikeMetadata(const QString &text);
QString cleanMetadata(const QString &text);
bool looksLikeUsername(const QString &text);
QString truncateTitle(const QString &text, int maxLength);
// Trims tabs, Unicode space separators and line breaks from both ends.
QString trimmed(const QString &text);

} // namespace vantrel::VantrelHistoryTitles
