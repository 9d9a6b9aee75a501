// History decoding, message identity and reconciliation.
#include "ChatHistoryMessages.h"

#include "ChatMarkdownPreprocessor.h"

#include <QHash>
#include <QLocale>
#include <QSet>

#include <cmath>
#include <deque>

namespace vantrel::chat {

QList<VantrelChatMessage> ChatHistoryMessages::decodeMessages(const QList<AnyCodable> &raw)
{
    QList<VantrelChatMessage> decoded;
    decoded.reserve(raw.size());
    for (const AnyCodable &entry : raw) {
        if (auto message = VantrelChatMessage::fromJson(entry))
            decoded.append(stripInboundMetadata(*message));
    }
    return dedupeMessages(decoded);
}

VantrelChatMessage ChatHistoryMessages::stripInboundMetadata(const VantrelChatMessage &message)
{
    if (message.role.toLower() != QStringLiteral("user"))
        return message;
    VantrelChatMessage cleaned = message;
    for (VantrelChatMessageContent &part : cleaned.content) {
        if (part.text)
            part.text = ChatMarkdownPreprocessor::preprocess(*part.text).cleaned;
    }
    return cleaned;
}

namespace {

QString partKey(const VantrelChatMessageContent &part)
{
    static const QString separator = QStringLiteral("\\u{001F}");
    return QStringList { part.type.value_or(QStringLiteral("text")).trimmed().toLower(),
        part.text.value_or(QString()).trimmed(), part.id.value_or(QString()).trimmed(),
        part.name.value_or(QString()).trimmed(), part.fileName.value_or(QString()).trimmed() }
        .join(separator);
}

} // namespace

std::optional<QString> ChatHistoryMessages::messageIdentityKey(const VantrelChatMessage &message)
{
    const QString role = message.role.trimmed().toLower();
    if (role.isEmpty())
        return std::nullopt;
    QString timestamp;
    if (message.timestamp && std::isfinite(*message.timestamp))
        timestamp = QString::asprintf("%.3f", *message.timestamp);
    QStringList parts;
    parts.reserve(message.content.size());
    for (const auto &part : message.content)
        parts.append(partKey(part));
    const QString contentKey = parts.join(QStringLiteral("\\u{001E}"));
    const QString toolCallId = message.toolCallId.value_or(QString()).trimmed();
    const QString toolName = message.toolName.value_or(QString()).trimmed();
    if (timestamp.isEmpty() && contentKey.isEmpty() && toolCallId.isEmpty() && toolName.isEmpty())
        return std::nullopt;
    return QStringList { role, timestamp, toolCallId, toolName, contentKey }.join(QLatin1Char('|'));
}

std::optional<QString> ChatHistoryMessages::dedupeKey(const VantrelChatMessage &message)
{
    if (!message.timestamp)
        return std::nullopt;
    QStringList texts;
    for (const auto &part : message.content) {
        if (part.text)
            texts.append(*part.text);
    }
    const QString text = texts.join(QLatin1Char('\n')).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return message.role + QLatin1Char('|') + QString::number(*message.timestamp, 'g', QLocale::FloatingPointShortest)
        + QLatin1Char('|') + text;
}

QList<VantrelChatMessage> ChatHistoryMessages::dedupeMessages(const QList<VantrelChatMessage> &messages)
{
    QList<VantrelChatMessage> kept;
    kept.reserve(messages.size());
    QSet<QString> seen;
    for (const auto &message : messages) {
        const auto key = dedupeKey(message);
        if (key) {
            if (seen.contains(*key))
                continue;
            seen.insert(*key);
        }
        kept.append(message);
    }
    return kept;
}

QList<VantrelChatMessage> ChatHistoryMessages::reconcileMessageIDs(
    const QList<VantrelChatMessage> &previous, const QList<VantrelChatMessage> &incoming)
{
    if (previous.isEmpty() || incoming.isEmpty())
        return incoming;
    QHash<QString, std::deque<QUuid>> pool;
    for (const auto &message : previous) {
        if (const auto key = messageIdentityKey(message))
            pool[*key].push_back(message.id);
    }
    QList<VantrelChatMessage> result;
    result.reserve(incoming.size());
    for (const auto &message : incoming) {
        const auto key = messageIdentityKey(message);
        auto it = key ? pool.find(*key) : pool.end();
        if (it == pool.end() || it->empty()) {
            result.append(message);
            continue;
        }
        VantrelChatMessage carried = message;
        carried.id = it->front();
        it->pop_front();
        if (it->empty())
            pool.remove(*key);
        result.append(std::move(carried));
    }
    return result;
}

bool ChatHistoryMessages::matchesCurrentSessionKey(const QString &incoming, const QString &current)
{
    const QString a = incoming.trimmed().toLower();
    const QString b = current.trimmed().toLower();
    if (a == b)
        return true;
    const QString main = QStringLiteral("main");
    const QString agentMain = QStringLiteral("agent:main:main");
    return (a == main && b == agentMain) || (a == agentMain && b == main);
}

} // namespace vantrel::chat
