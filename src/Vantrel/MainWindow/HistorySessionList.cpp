#include "Vantrel/MainWindow/HistorySessionList.h"

#include "Vantrel/Config/VantrelRuntimeState.h"
#include "Vantrel/MainWindow/VantrelHistoryTitles.h"

#include <algorithm>

namespace vantrel::HistorySessionList {

namespace {

double timeOf(const Entry &entry)
{
    return entry.updatedAt.value_or(0);
}

} // namespace

QString canonicalMainSessionKey(const QString &mainSessionKey)
{
    const QString trimmed = VantrelHistoryTitles::trimmed(mainSessionKey);
    return trimmed.isEmpty() ? defaultMainSessionKey : trimmed;
}

bool matchesMainSession(const QString &key, const QString &canonical)
{
    const QString k = VantrelHistoryTitles::trimmed(key);
    if (k.isEmpty())
        return false;
    if (k == canonical)
        return true;
    if (k == QLatin1String("main") && canonical != QLatin1String("global"))
        return true;
    return VantrelRuntimeState::sessionKeysMatch(k, canonical);
}

QList<Entry> normalized(const QList<Entry> &sessions, const QString &mainSessionKey)
{
    const QString canonical = canonicalMainSessionKey(mainSessionKey);
    QList<Entry> output;
    output.reserve(sessions.size());
    const Entry *exact = nullptr;
    const Entry *alias = nullptr;
    for (const Entry &entry : sessions) {
        if (VantrelHistoryTitles::trimmed(entry.key).isEmpty() || !matchesMainSession(entry.key, canonical)) {
            output.append(entry);
            continue;
        }
        const Entry *&slot = entry.key == canonical ? exact : alias;
        if (!slot || timeOf(entry) > timeOf(*slot))
            slot = &entry;
    }
    if (exact)
        output.append(*exact);
    else if (alias)
        output.append(*alias);
    std::stable_sort(
        output.begin(), output.end(), [](const Entry &a, const Entry &b) { return timeOf(a) > timeOf(b); });
    return output;
}

std::optional<Entry> cloudEntry(const chat::VantrelCloudChat &chat)
{
    Entry entry;
    entry.key = cloudPrefix + chat.id;
    entry.displayName = chat.title ? *chat.title : QStringLiteral("Cloud Chat");
    entry.updatedAt = chat.updatedAt.value_or(0);
    return entry;
}

QList<Entry> cloudOnlyEntries(const QList<Entry> &sessions, const QList<chat::VantrelCloudChat> &chats)
{
    QSet<QString> localKeys;
    localKeys.reserve(sessions.size());
    for (const Entry &entry : sessions)
        localKeys.insert(entry.key);
    QList<Entry> entries;
    for (const chat::VantrelCloudChat &chat : chats) {
        if (chat.macSessionKey && localKeys.contains(*chat.macSessionKey))
            continue;
        if (std::optional<Entry> entry = cloudEntry(chat))
            entries.append(std::move(*entry));
    }
    return entries;
}

const QString &searchText(const Entry &entry)
{
    if (entry.displayName)
        return *entry.displayName;
    if (entry.subject)
        return *entry.subject;
    return entry.key;
}

QList<qsizetype> filteredPositions(
    const QList<Entry> &sessions, const QList<Entry> &cloudOnly, const QString &search, const QSet<QString> &pins)
{
    QList<qsizetype> pinned;
    QList<qsizetype> others;
    others.reserve(sessions.size() + cloudOnly.size());
    const auto take = [&](const QList<Entry> &list, qsizetype offset) {
        for (qsizetype i = 0; i < list.size(); ++i) {
            const Entry &entry = list.at(i);
            if (!search.isEmpty() && !searchText(entry).contains(search, Qt::CaseInsensitive))
                continue;
            (!pins.isEmpty() && pins.contains(entry.key) ? pinned : others).append(offset + i);
        }
    };
    take(sessions, 0);
    take(cloudOnly, sessions.size());
    if (pinned.isEmpty())
        return others;
    pinned.append(others);
    return pinned;
}

QList<Entry> filtered(
    const QList<Entry> &sessions, const QList<Entry> &cloudOnly, const QString &search, const QSet<QString> &pins)
{
    QList<Entry> entries;
    for (const qsizetype position : filteredPositions(sessions, cloudOnly, search, pins))
        entries.append(position < sessions.size() ? sessions.at(position) : cloudOnly.at(position - sessions.size()));
    return entries;
}

QString selectionKey(const QString &entryKey, const QString &mainSessionKey)
{
    const QString key = VantrelHistoryTitles::trimmed(entryKey);
    const QString canonical = canonicalMainSessionKey(mainSessionKey);
    return matchesMainSession(key, canonical) ? canonical : key;
}

bool asksForSessionsList(ConnectionMode mode, const std::optional<QUrl> &configuredURL)
{
    if (mode == ConnectionMode::remote)
        return false;
    if (!configuredURL)
        return true;
    // The host as written: QUrl gives IPv6 addresses without their brackets.
    const QString host = configuredURL->host();
    return host.isEmpty() || host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1")
        || host == QLatin1String("::1") || host == QLatin1String("0.0.0.0");
}

QString shareText(const Entry &entry)
{
    return QStringLiteral("Vantrel conversation: ") + VantrelHistoryTitles::friendlyName(entry);
}

} // namespace vantrel::HistorySessionList
