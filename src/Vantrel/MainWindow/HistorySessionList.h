#pragma once
// The history tab's lists, without widgets: the gateway's sessions with the main session folded
// into one entry and ordered by recency, the synced conversations that no local session
// mirrors, the search filter with pins first, the key a chosen row opens, and whether the
// gateway's session list may be asked for at all (only from a gateway on this machine).
//
// Times are as the gateway sends them (milliseconds since 1970 for both sources); a missing
// time counts as 0. Entries are returned with every field as received.

#include "Vantrel/Support/ConnectionMode.h"
#include "VantrelChatUI/ChatSessionRecords.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include <optional>

namespace vantrel::HistorySessionList {

using Entry = chat::VantrelChatSessionEntry;

inline const QString defaultMainSessionKey = QStringLiteral("agent:main:main");
inline const QString cloudPrefix = QStringLiteral("cloud:");

// The main session key trimmed, or "agent:main:main" when that is empty.
QString canonicalMainSessionKey(const QString &mainSessionKey);
// True when `key` stands for the main session `canonical`: the key itself, "main" (unless the
// main session is "global"), or "agent:main:main" when the main session is "main".
bool matchesMainSession(const QString &key, const QString &canonical);
// Every entry of the main session folded into one (an exactly keyed entry wins over an alias,
// the newest within each), then a stable sort, newest first.
QList<Entry> normalized(const QList<Entry> &sessions, const QString &mainSessionKey);

// A synced conversation as an entry: "cloud:<id>", its title or "Cloud Chat", its time or 0.
std::optional<Entry> cloudEntry(const chat::VantrelCloudChat &chat);
// The synced conversations, in their order, that do not mirror one of `sessions`.
QList<Entry> cloudOnlyEntries(const QList<Entry> &sessions, const QList<chat::VantrelCloudChat> &chats);
// What a search looks at: the display name, else the subject, else the key.
const QString &searchText(const Entry &entry);
// The local sessions then the cloud-only entries, kept when their search text contains
// `search` (case-insensitively; an empty search keeps all), pinned ones first, each group in
// list order.
QList<Entry> filtered(
    const QList<Entry> &sessions, const QList<Entry> &cloudOnly, const QString &search, const QSet<QString> &pins);
// The same selection as positions, so that a search keystroke copies no entry: a position
// below `sessions.size()` is a local session, the ones after it count on into `cloudOnly`.
QList<qsizetype> filteredPositions(
    const QList<Entry> &sessions, const QList<Entry> &cloudOnly, const QString &search, const QSet<QString> &pins);

// The key a chosen row opens: the canonical main key for the main session, else the row's key
// trimmed.
QString selectionKey(const QString &entryKey, const QString &mainSessionKey);
// "sessions.list" goes only to a gateway on this machine: never in remote mode; otherwise when
// no URL is configured yet, the URL has no host, or its host is one of the loopback names.
bool asksForSessionsList(ConnectionMode mode, const std::optional<QUrl> &configuredURL);
// "Vantrel conversation: <title>".
QString shareText(const Entry &entry);

} // namespace vantrel::HistorySessionList
