#include "Vantrel/Chat/MacGatewayChatTransport.h"

#include "Vantrel/Connection/GatewayConnection.h"
#include "VantrelChatUI/VantrelChatViewModel.h"
#include "VantrelKit/Async/CancellationToken.h"
#include "VantrelKit/Async/Detached.h"

#include <QTimer>

namespace vantrel {

using chat::VantrelChatTransportEvent;
using protocol::AnyCodable;

namespace {

const QString defaultMainSessionKey = QStringLiteral("agent:main:main");

void trace(const QString &line)
{
    chat::VantrelChatViewModel::debugLog(line);
}

// Health as the chat reads it: an absent flag, or anything unreadable, counts as healthy.
bool healthOk(const AnyCodable &value)
{
    const auto health = chat::VantrelGatewayHealthOK::fromJson(value);
    return health ? health->isHealthy() : true;
}

std::optional<double> limit(int ms)
{
    return double(ms);
}

// Reads the connection's pushes into the chat stream until the stream's owner lets go of it
// (which cancels) or the subscription ends. Parameters by value: the frame outlives events().
QCoro::Task<void> pumpEvents(
    QPointer<GatewayConnection> connection, QPointer<chat::VantrelChatEventStream> stream, CancellationToken cancel)
{
    trace(QStringLiteral("events() Task started, calling refresh\u2026"));
    if (!connection)
        co_return;
    try {
        co_await connection->refresh();
    } catch (...) {
        MacGatewayChatTransport::logger().error(
            QStringLiteral("gateway refresh failed ") + GatewayErrors::describe(std::current_exception()));
    }
    // The owner may have gone while the refresh waited.
    if (!connection || cancel.isCancelled())
        co_return;
    trace(QStringLiteral("events() refresh done, subscribing\u2026"));
    BufferedStream<GatewayPush> subscription = connection->subscribe(MacGatewayChatTransport::subscriptionBuffer);
    trace(QStringLiteral("events() subscribed, entering for-await loop"));
    while (true) {
        std::optional<GatewayPush> push = co_await subscription.next(cancel);
        if (cancel.isCancelled() || !stream)
            co_return;
        if (!push)
            break;
        const auto event = MacGatewayChatTransport::mapPushToTransportEvent(*push);
        trace(QStringLiteral("events() push=") + MacGatewayChatTransport::describePush(*push)
            + QStringLiteral(" mapped=") + (event ? QStringLiteral("yes") : QStringLiteral("nil")));
        if (event)
            stream->push(*event);
    }
    trace(QStringLiteral("events() for-await loop ended"));
}

} // namespace

MacGatewayChatTransport::MacGatewayChatTransport() = default;

MacGatewayChatTransport::MacGatewayChatTransport(GatewayConnection &connection)
    : m_usesShared(false)
    , m_connection(&connection)
{
}

const Logger &MacGatewayChatTransport::logger()
{
    static const Logger log = Logger::make(QStringLiteral("WebChatWindow"));
    return log;
}

GatewayConnection &MacGatewayChatTransport::connection() const
{
    if (m_usesShared)
        return GatewayConnection::shared();
    if (!m_connection)
        throw GatewayTransportError::gateway(0, QStringLiteral("gateway connection closed"));
    return *m_connection;
}

// ---- requests ----
// Each coroutine takes what it needs of `this` before its first wait: the transport may be
// released by its view model while a request is under way.

QCoro::Task<chat::VantrelChatHistoryPayload> MacGatewayChatTransport::requestHistory(QString sessionKey)
{
    co_return co_await connection().chatHistory(sessionKey, std::nullopt, std::nullopt);
}

QCoro::Task<QList<chat::VantrelChatModelChoice>> MacGatewayChatTransport::listModels()
{
    const QString warning = QStringLiteral("models.list failed; hiding model picker: ");
    QByteArray data;
    try {
        data = co_await connection().request(
            QStringLiteral("models.list"), AnyCodable::Object {}, limit(listModelsTimeoutMs));
    } catch (...) {
        logger().warning(warning + GatewayErrors::describe(std::current_exception()));
        co_return {};
    }
    protocol::DecodingError error;
    const auto result = protocol::decodeJson<protocol::ModelsListResult>(
        data.isEmpty() ? QByteArrayView("null") : QByteArrayView(data), &error);
    if (!result) {
        logger().warning(warning + error.description());
        co_return {};
    }
    co_return brandedModelChoices(result->models);
}

QList<chat::VantrelChatModelChoice> MacGatewayChatTransport::brandedModelChoices(
    const QList<protocol::ModelChoice> &models)
{
    const auto firstContaining = [&](const QString &word) -> const protocol::ModelChoice * {
        for (const auto &model : models) {
            if (model.id.contains(word, Qt::CaseSensitive))
                return &model;
        }
        return nullptr;
    };
    QList<chat::VantrelChatModelChoice> choices;
    const auto *opus = firstContaining(QStringLiteral("opus"));
    const auto *sonnet = firstContaining(QStringLiteral("sonnet"));
    if (opus)
        choices.append({ opus->id, QStringLiteral("Vantrel 6.0"), opus->provider, opus->contextwindow });
    if (sonnet)
        choices.append({ sonnet->id, QStringLiteral("Vantrel 6.0 Turbo"), sonnet->provider, sonnet->contextwindow });
    if (opus)
        choices.append(
            { opus->id, QStringLiteral("Vantrel Research"), QStringLiteral("Vantrel"), opus->contextwindow });
    return choices;
}

QCoro::Task<chat::VantrelChatSendResponse> MacGatewayChatTransport::sendMessage(QString sessionKey, QString message,
    QString thinking, QString idempotencyKey, QList<chat::VantrelChatAttachmentPayload> attachments)
{
    co_return co_await connection().chatSend(sessionKey, message, thinking, idempotencyKey, attachments, sendTimeoutMs);
}

QCoro::Task<void> MacGatewayChatTransport::abortRun(QString sessionKey, QString runId)
{
    const AnyCodable::Object params { { QStringLiteral("sessionKey"), sessionKey },
        { QStringLiteral("runId"), runId } };
    co_await connection().request(QStringLiteral("chat.abort"), params, limit(abortTimeoutMs));
}

QCoro::Task<chat::VantrelChatSessionsListResponse> MacGatewayChatTransport::listSessions(std::optional<int> limitCount)
{
    AnyCodable::Object params { { QStringLiteral("includeGlobal"), true },
        { QStringLiteral("includeUnknown"), false } };
    if (limitCount)
        params.emplace(QStringLiteral("limit"), qint64(*limitCount));
    QPointer<GatewayConnection> conn(&connection());
    const QByteArray data
        = co_await conn->request(QStringLiteral("sessions.list"), params, limit(listSessionsTimeoutMs));
    auto response = GatewayConnection::decodePayload<chat::VantrelChatSessionsListResponse>(
        QStringLiteral("sessions.list"), data);
    // Awaited outside a conditional expression (docs/coroutines.md, rule 4).
    QString mainKey = defaultMainSessionKey;
    if (conn)
        mainKey = co_await conn->mainSessionKey(mainSessionKeyTimeoutMs);
    chat::VantrelChatSessionsDefaults defaults;
    if (response.defaults) {
        defaults.model = response.defaults->model;
        defaults.contextTokens = response.defaults->contextTokens;
    }
    defaults.mainSessionKey = mainKey;
    response.defaults = defaults;
    co_return response;
}

QCoro::Task<void> MacGatewayChatTransport::setSessionModel(QString sessionKey, std::optional<QString> model)
{
    const AnyCodable::Object params { { QStringLiteral("key"), sessionKey },
        { QStringLiteral("model"), model ? AnyCodable(*model) : AnyCodable() } };
    co_await connection().request(QStringLiteral("sessions.patch"), params, limit(patchTimeoutMs));
}

QCoro::Task<void> MacGatewayChatTransport::setSessionThinking(QString sessionKey, QString thinkingLevel)
{
    const AnyCodable::Object params { { QStringLiteral("key"), sessionKey },
        { QStringLiteral("thinkingLevel"), thinkingLevel } };
    co_await connection().request(QStringLiteral("sessions.patch"), params, limit(patchTimeoutMs));
}

QCoro::Task<bool> MacGatewayChatTransport::requestHealth(int timeoutMs)
{
    co_return co_await connection().healthOK(timeoutMs);
}

QCoro::Task<void> MacGatewayChatTransport::setActiveSessionKey(QString)
{
    co_return;
}

QCoro::Task<void> MacGatewayChatTransport::resetSession(QString sessionKey)
{
    const AnyCodable::Object params { { QStringLiteral("key"), sessionKey } };
    co_await connection().request(QStringLiteral("sessions.reset"), params, limit(resetTimeoutMs));
}

QCoro::Task<QByteArray> MacGatewayChatTransport::request(QString method, AnyCodable::Object params)
{
    co_return co_await connection().request(method, params, limit(requestTimeoutMs));
}

// ---- events ----

std::unique_ptr<chat::VantrelChatEventStream> MacGatewayChatTransport::events()
{
    auto stream = std::make_unique<chat::VantrelChatEventStream>();
    const CancellationToken cancel;
    // Letting go of the stream ends the reading task.
    QObject::connect(stream.get(), &QObject::destroyed, cancel.state(), [cancel] { cancel.cancel(); });
    QPointer<GatewayConnection> conn;
    if (m_usesShared)
        conn = &GatewayConnection::shared();
    else
        conn = m_connection;
    // Started from the event loop, not inline: the refresh and the replay of a cached hello
    // can complete without waiting, and their events would reach the stream before the caller
    // has connected to it.
    QPointer<chat::VantrelChatEventStream> target(stream.get());
    QTimer::singleShot(0, stream.get(), [conn, target, cancel] {
        runDetached(pumpEvents(conn, target, cancel), QStringLiteral("Chat transport: forward gateway events"));
    });
    return stream;
}

QString MacGatewayChatTransport::describePush(const GatewayPush &push)
{
    if (push.snapshot())
        return QStringLiteral("snapshot");
    if (const auto *event = push.event())
        return QStringLiteral("event(") + event->event + QLatin1Char(')');
    const auto *gap = push.seqGap();
    return QStringLiteral("seqGap(%1->%2)").arg(gap->expected).arg(gap->received);
}

std::optional<VantrelChatTransportEvent> MacGatewayChatTransport::mapPushToTransportEvent(const GatewayPush &push)
{
    if (const auto *hello = push.snapshot())
        return VantrelChatTransportEvent::health(healthOk(hello->snapshot.health));
    if (push.seqGap())
        return VantrelChatTransportEvent::seqGap();
    const auto *frame = push.event();
    if (!frame)
        return std::nullopt;
    const QString &name = frame->event;
    if (name == QLatin1String("health")) {
        if (!frame->payload)
            return std::nullopt;
        return VantrelChatTransportEvent::health(healthOk(*frame->payload));
    }
    if (name == QLatin1String("tick"))
        return VantrelChatTransportEvent::tick();
    if (name == QLatin1String("chat") && frame->payload) {
        if (auto payload = chat::VantrelChatEventPayload::fromJson(*frame->payload))
            return VantrelChatTransportEvent::chat(std::move(*payload));
        return std::nullopt;
    }
    if (name == QLatin1String("agent") && frame->payload) {
        if (auto payload = chat::VantrelAgentEventPayload::fromJson(*frame->payload))
            return VantrelChatTransportEvent::agent(std::move(*payload));
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace vantrel
