#include "Vantrel/Sessions/GatewaySessionPreviewLoader.h"

#include "Vantrel/Connection/GatewayConnection.h"
#include "VantrelChatUI/AssistantTextParser.h"
#include "VantrelKit/Async/AsyncTimeout.h"
#include "VantrelKit/Errors/VantrelError.h"

#include <QSet>
#include <QUuid>

#include <algorithm>

namespace vantrel {

namespace {

using Status = SessionMenuPreviewSnapshot::Status;

class PreviewTimeoutError : public VantrelError
{
public:
    PreviewTimeoutError()
        : VantrelError(QStringLiteral("preview timeout"))
    {
    }
    QString message() const override { return QStringLiteral("preview timeout"); }
};

int clampItems(int maxItems)
{
    return std::clamp(maxItems, 1, 50);
}

QString roleFromRaw(const QString &raw)
{
    const QString role = raw.toLower();
    static const QSet<QString> known { QStringLiteral("user"), QStringLiteral("assistant"), QStringLiteral("system"),
        QStringLiteral("tool") };
    return known.contains(role) ? role : QStringLiteral("other");
}

// A reply's thinking stays hidden in the preview as it does in the chats.
QString shownText(const QString &role, const QString &text)
{
    return roleFromRaw(role) == QLatin1String("user") ? text : chat::AssistantTextParser::responseText(text);
}

SessionMenuPreviewSnapshot errorSnapshot(const QString &text)
{
    SessionMenuPreviewSnapshot s;
    s.status = Status::error;
    s.errorText = text;
    return s;
}

// Keeps the last `bound` items, newest first.
QList<SessionPreviewItem> newestFirst(QList<SessionPreviewItem> items, int bound)
{
    if (items.size() > bound)
        items = items.mid(items.size() - bound);
    std::reverse(items.begin(), items.end());
    return items;
}

} // namespace

GatewaySessionPreviewLoader::GatewaySessionPreviewLoader(GatewayConnection &connection, QObject *parent)
    : GatewaySessionPreviewLoader(connection, Options {}, parent)
{
}

GatewaySessionPreviewLoader::GatewaySessionPreviewLoader(
    GatewayConnection &connection, Options options, QObject *parent)
    : QObject(parent)
    , m_connection(connection)
    , m_options(std::move(options))
    , m_maxConcurrent(std::max(1, m_options.maxConcurrent))
    , m_available(m_maxConcurrent)
{
}

GatewaySessionPreviewLoader::~GatewaySessionPreviewLoader()
{
    *m_alive = false;
    // Waiters wake up, see the loader gone and end as cancelled.
    auto waiting = std::move(m_waitQueue);
    for (const auto &waiter : waiting)
        waiter->resolve(false);
}

// ---- pure pieces ----

QList<QString> GatewaySessionPreviewLoader::uniqueKeys(const QList<QString> &keys)
{
    QList<QString> out;
    QSet<QString> seen;
    for (const QString &key : keys) {
        const QString k = key.trimmed();
        if (k.isEmpty() || seen.contains(k))
            continue;
        seen.insert(k);
        out.append(k);
    }
    return out;
}

int GatewaySessionPreviewLoader::historyLimit(int maxItems)
{
    return maxItems < 7 ? 20 : std::min(3 * std::min(maxItems, 50), 120);
}

SessionMenuPreviewSnapshot GatewaySessionPreviewLoader::snapshot(
    const chat::VantrelSessionPreviewEntry &entry, int maxItems)
{
    QList<SessionPreviewItem> items;
    for (int i = 0; i < entry.items.size(); ++i) {
        const QString text = shownText(entry.items[i].role, entry.items[i].text).trimmed();
        if (text.isEmpty())
            continue;
        items.append({ entry.key + QLatin1Char('-') + QString::number(i), roleFromRaw(entry.items[i].role), text });
    }
    SessionMenuPreviewSnapshot s;
    s.items = newestFirst(std::move(items), clampItems(maxItems));
    const QString status = entry.status.trimmed().toLower();
    if (status == QLatin1String("ok"))
        s.status = s.items.isEmpty() ? Status::empty : Status::ready;
    else if (status == QLatin1String("empty"))
        s.status = Status::empty;
    else {
        s.status = Status::error;
        s.errorText = status == QLatin1String("missing") ? QStringLiteral("Session missing")
                                                         : QStringLiteral("Preview unavailable");
    }
    return s;
}

std::optional<QString> GatewaySessionPreviewLoader::previewText(const chat::VantrelChatMessage &message)
{
    QStringList texts;
    for (const auto &part : message.content)
        if (part.text)
            texts << *part.text;
    const QString joined = shownText(message.role, texts.join(QLatin1Char('\n'))).trimmed();
    if (!joined.isEmpty())
        return joined;

    QStringList names;
    const auto addName = [&](const std::optional<QString> &name) {
        const QString n = name.value_or(QString()).trimmed();
        if (!n.isEmpty() && !names.contains(n))
            names << n;
    };
    for (const auto &part : message.content)
        addName(part.name);
    addName(message.toolName);
    if (!names.isEmpty()) {
        QString text = QStringLiteral("call ") + names.mid(0, 2).join(QStringLiteral(", "));
        if (names.size() > 2)
            text += QStringLiteral(" +") + QString::number(names.size() - 2);
        return text;
    }
    for (const auto &part : message.content) {
        const QString type = part.type.value_or(QString()).trimmed().toLower();
        if (!type.isEmpty() && type != QLatin1String("text") && type != QLatin1String("toolcall"))
            return QLatin1Char('[') + type + QLatin1Char(']');
    }
    return std::nullopt;
}

QList<SessionPreviewItem> GatewaySessionPreviewLoader::historyItems(
    const chat::VantrelChatHistoryPayload &history, int maxItems)
{
    QList<SessionPreviewItem> items;
    for (const protocol::AnyCodable &raw : history.messages.value_or(QList<protocol::AnyCodable> {})) {
        const auto message = chat::VantrelChatMessage::fromJson(raw);
        if (!message)
            continue;
        const auto text = previewText(*message);
        if (!text)
            continue;
        bool tool = !message->toolName.value_or(QString()).trimmed().isEmpty();
        for (const auto &part : message->content)
            tool = tool || !part.name.value_or(QString()).trimmed().isEmpty()
                || part.type.value_or(QString()).toLower() == QLatin1String("toolcall");
        const QString id = QString::number(message->timestamp.value_or(0), 'g', 17) + QLatin1Char('-')
            + QUuid::createUuid().toString(QUuid::WithoutBraces);
        items.append({ id, tool ? QStringLiteral("tool") : roleFromRaw(message->role), *text });
    }
    return newestFirst(std::move(items), clampItems(maxItems));
}

// ---- the permits ----

QCoro::Task<void> GatewaySessionPreviewLoader::acquire()
{
    if (m_available > 0) {
        --m_available;
        co_return;
    }
    auto waiter = AsyncPromise<bool>::create();
    m_waitQueue.push_back(waiter);
    const auto alive = m_alive;
    co_await waiter->wait();
    if (!*alive)
        throw CancelledError();
}

void GatewaySessionPreviewLoader::release()
{
    if (!m_waitQueue.empty()) {
        auto next = m_waitQueue.front();
        m_waitQueue.pop_front();
        next->resolve(true); // the permit passes straight to the first waiter
        return;
    }
    m_available = std::min(m_available + 1, m_maxConcurrent);
}

// Runs one gateway call under a permit, bounded by the time limit; the permit is given back
// on every way out.
template<typename T, typename Call>
QCoro::Task<T> GatewaySessionPreviewLoader::withPermit(Call call, CancellationToken token)
{
    const auto alive = m_alive;
    co_await acquire();
    std::optional<T> value;
    std::exception_ptr failure;
    try {
        token.throwIfCancelled();
        auto onTimeout = [] { return PreviewTimeoutError(); };
        value = co_await AsyncTimeout::withTimeoutMs(m_options.timeoutMs, onTimeout, std::move(call), token);
    } catch (...) {
        failure = std::current_exception();
    }
    if (*alive)
        release();
    if (failure)
        std::rethrow_exception(failure);
    co_return std::move(*value);
}

// ---- requests ----

QCoro::Task<chat::VantrelSessionsPreviewPayload> GatewaySessionPreviewLoader::requestPreview(
    QStringList keys, int maxItems, CancellationToken token)
{
    GatewayConnection *connection = &m_connection;
    const int limit = clampItems(maxItems);
    const int timeoutMs = m_options.timeoutMs;
    auto call = [connection, keys, limit, timeoutMs]() -> QCoro::Task<chat::VantrelSessionsPreviewPayload> {
        co_return co_await connection->sessionsPreview(keys, limit, 240, timeoutMs);
    };
    co_return co_await withPermit<chat::VantrelSessionsPreviewPayload>(std::move(call), token);
}

QCoro::Task<SessionMenuPreviewSnapshot> GatewaySessionPreviewLoader::fetchHistorySnapshot(
    QString sessionKey, int maxItems, CancellationToken token)
{
    GatewayConnection *connection = &m_connection;
    const int limit = historyLimit(maxItems);
    const int timeoutMs = m_options.timeoutMs;
    auto call = [connection, sessionKey, limit, timeoutMs]() -> QCoro::Task<chat::VantrelChatHistoryPayload> {
        co_return co_await connection->chatHistory(sessionKey, limit, timeoutMs);
    };
    const auto history = co_await withPermit<chat::VantrelChatHistoryPayload>(std::move(call), token);
    SessionMenuPreviewSnapshot s;
    s.items = historyItems(history, maxItems);
    s.status = s.items.isEmpty() ? Status::empty : Status::ready;
    co_return s;
}

QCoro::Task<SessionMenuPreviewSnapshot> GatewaySessionPreviewLoader::fetchSnapshot(
    QString sessionKey, int maxItems, CancellationToken token)
{
    std::optional<chat::VantrelSessionsPreviewPayload> payload;
    std::exception_ptr failure;
    try {
        QStringList keys { sessionKey };
        payload = co_await requestPreview(std::move(keys), maxItems, token);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (!GatewayErrors::isUnknownMethod(failure))
            std::rethrow_exception(failure);
        co_return co_await fetchHistorySnapshot(sessionKey, maxItems, token);
    }
    if (payload->previews.isEmpty())
        co_return errorSnapshot(QStringLiteral("Preview unavailable"));
    // The gateway may answer under the canonical form of the key.
    const chat::VantrelSessionPreviewEntry *entry = &payload->previews.front();
    for (const auto &candidate : payload->previews)
        if (candidate.key == sessionKey) {
            entry = &candidate;
            break;
        }
    co_return snapshot(*entry, maxItems);
}

void GatewaySessionPreviewLoader::store(const QString &key, const SessionMenuPreviewSnapshot &snapshot)
{
    m_cache.insert(key, { snapshot, m_options.clock() });
}

QCoro::Task<void> GatewaySessionPreviewLoader::prewarm(
    QList<QString> sessionKeys, int maxItems, CancellationToken token)
{
    const QList<QString> keys = uniqueKeys(sessionKeys);
    if (keys.isEmpty())
        co_return;
    const auto alive = m_alive;
    std::optional<chat::VantrelSessionsPreviewPayload> payload;
    std::exception_ptr failure;
    try {
        payload = co_await requestPreview(keys, maxItems, token);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive)
        co_return;
    if (failure) {
        if (!GatewayErrors::isUnknownMethod(failure) && !isCancellation(failure))
            m_logger.debug(QStringLiteral("session preview prewarm failed"),
                { { QStringLiteral("count"), int(keys.size()) }, { QStringLiteral("error"), describeError(failure) } });
        co_return;
    }
    for (const auto &entry : payload->previews)
        store(entry.key, snapshot(entry, maxItems));
}

QCoro::Task<SessionMenuPreviewSnapshot> GatewaySessionPreviewLoader::load(
    QString sessionKey, int maxItems, CancellationToken token)
{
    if (const auto it = m_cache.constFind(sessionKey);
        it != m_cache.constEnd() && it->updatedAt.msecsTo(m_options.clock()) < qint64(m_options.freshSeconds * 1000))
        co_return it->snapshot;

    const auto alive = m_alive;
    std::optional<SessionMenuPreviewSnapshot> fetched;
    std::exception_ptr failure;
    try {
        fetched = co_await fetchSnapshot(sessionKey, maxItems, token);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive || (failure && isCancellation(failure)))
        co_return SessionMenuPreviewSnapshot {};
    if (fetched) {
        store(sessionKey, *fetched);
        co_return std::move(*fetched);
    }
    if (const auto it = m_cache.constFind(sessionKey); it != m_cache.constEnd())
        co_return it->snapshot;
    m_logger.warning(QStringLiteral("session preview failed"),
        { { QStringLiteral("session"), sessionKey }, { QStringLiteral("error"), describeError(failure) } });
    co_return errorSnapshot(QStringLiteral("Preview unavailable"));
}

} // namespace vantrel
