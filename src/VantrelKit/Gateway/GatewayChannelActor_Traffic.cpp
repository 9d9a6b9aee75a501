// The channel's requests, responses and pushed events.

#include "VantrelKit/Async/Detached.h"
#include "VantrelKit/Gateway/GatewayChannelActor.h"

#include "VantrelKit/Gateway/GatewayRequestId.h"
#include "VantrelProtocol/Json.h"

#include <cmath>
#include <limits>

namespace vantrel {

using protocol::AnyCodable;

std::pair<QString, QByteArray> GatewayChannelActor::encodeRequest(
    const QString &method, std::optional<AnyCodable::Object> params, const QString &kind)
{
    const QString id = newGatewayRequestId();
    // The frame's members in key order, made without a map; the parameters are taken, not copied.
    AnyCodable::Member members[] = { { QStringLiteral("id"), id }, { QStringLiteral("method"), method },
        { QStringLiteral("params"), AnyCodable() }, { QStringLiteral("type"), QStringLiteral("req") } };
    std::span<AnyCodable::Member> frame(members);
    if (params) {
        members[2].second = AnyCodable(std::move(*params));
    } else {
        members[2] = std::move(members[3]);
        frame = frame.first(3);
    }
    protocol::JsonError error;
    const auto bytes
        = protocol::Json::serialize(AnyCodable::fromSortedMembers(frame), protocol::Json::Format::Compact, &error);
    if (!bytes) {
        m_logger.error(QStringLiteral("gateway encode failed"),
            { { QStringLiteral("kind"), kind }, { QStringLiteral("method"), method },
                { QStringLiteral("error"), error.message } });
        throw GatewayTransportError(QStringLiteral("Encoding"), 0, error.message);
    }
    return { id, *bytes };
}

QCoro::Task<QByteArray> GatewayChannelActor::request(
    QString method, std::optional<AnyCodable::Object> params, std::optional<double> timeoutMs)
{
    QPointer<GatewayChannelActor> self(this);
    // A waiter on another caller's connect resumes from the loop, after the connect is done: a
    // shutdown in between has failed everything pending already and would not fail this one.
    const quint64 shutdowns = m_shutdowns;
    if (!isLinked()) {
        try {
            co_await connect();
        } catch (...) {
            std::rethrow_exception(GatewayErrors::wrap(std::current_exception(), QStringLiteral("gateway connect")));
        }
    }
    if (!self || !m_alive || m_shutdowns != shutdowns)
        std::rethrow_exception(shutdownError());
    const auto [id, bytes] = encodeRequest(method, std::move(params), QStringLiteral("request"));
    // A negative or non-finite limit from a caller falls back to the default.
    double limit = timeoutMs.value_or(m_timings.defaultRequestTimeoutMs);
    if (!std::isfinite(limit) || limit < 0)
        limit = m_timings.defaultRequestTimeoutMs;

    auto reply = m_pending.add(id, limit);
    if (m_task) {
        try {
            m_task.send(bytes);
        } catch (...) {
            // Failed before the reconnect below fails what else waits, so this caller learns why.
            m_pending.fail(id, GatewayErrors::wrap(std::current_exception(), QStringLiteral("gateway send ") + method));
            m_connected = false;
            m_task.cancel(1001);
            scheduleReconnect();
        }
    }

    const protocol::ResponseFrame response = co_await reply;
    if (response.ok) {
        if (!response.payload)
            co_return QByteArray();
        protocol::JsonError error;
        const auto payload = protocol::Json::serialize(*response.payload, protocol::Json::Format::Compact, &error);
        if (!payload)
            throw GatewayTransportError(QStringLiteral("Encoding"), 0, error.message);
        co_return *payload;
    }
    std::optional<QString> code;
    std::optional<QString> message;
    std::optional<AnyCodable::Object> details;
    if (response.error) {
        details = *response.error;
        if (const auto it = response.error->find(QStringLiteral("code"));
            it != response.error->end() && it->second.isString())
            code = it->second.asString();
        if (const auto it = response.error->find(QStringLiteral("message"));
            it != response.error->end() && it->second.isString())
            message = it->second.asString();
    }
    throw GatewayResponseError(method, code, message, details);
}

QCoro::Task<void> GatewayChannelActor::send(QString method, std::optional<AnyCodable::Object> params)
{
    QPointer<GatewayChannelActor> self(this);
    // As for requests: a shutdown after the connect and before this resumed ends the send.
    const quint64 shutdowns = m_shutdowns;
    if (!isLinked()) {
        try {
            co_await connect();
        } catch (...) {
            std::rethrow_exception(GatewayErrors::wrap(std::current_exception(), QStringLiteral("gateway connect")));
        }
    }
    if (!self || !m_alive || m_shutdowns != shutdowns)
        std::rethrow_exception(shutdownError());
    const auto [id, bytes] = encodeRequest(method, std::move(params), QStringLiteral("send"));
    if (!m_task)
        throw GatewayTransportError::gateway(5, QStringLiteral("gateway socket unavailable"));
    try {
        m_task.send(bytes);
    } catch (...) {
        const auto error = GatewayErrors::wrap(std::current_exception(), QStringLiteral("gateway send ") + method);
        m_connected = false;
        m_task.cancel(1001);
        scheduleReconnect();
        std::rethrow_exception(error);
    }
}

void GatewayChannelActor::failPending(const std::exception_ptr &error)
{
    m_pending.failAll(error);
}

void GatewayChannelActor::listen()
{
    if (!m_task)
        return;
    runDetached(receiveLoop(m_task, m_lifetime), QStringLiteral("Gateway channel: receive"));
}

QCoro::Task<void> GatewayChannelActor::receiveLoop(WebSocketTaskBox task, CancellationToken token)
{
    QPointer<GatewayChannelActor> self(this);
    while (true) {
        // Read without a coroutine per message (the loop holds the task alive): on a busy
        // channel that coroutine cost more than the frame's own handling.
        std::optional<WebSocketMessage> message;
        std::exception_ptr error;
        try {
            WebSocketTasking &socket = *task.task();
            while (!(message = socket.takeMessage(token)))
                co_await socket.arrival(token);
        } catch (...) {
            error = std::current_exception();
        }
        if (error) {
            // A socket that a newer connect replaced says nothing about the current link.
            if (self && m_alive && !token.isCancelled() && task == m_task)
                co_await handleReceiveFailure(error);
            co_return;
        }
        if (!self || !m_alive || !(task == m_task))
            co_return;
        auto frame = protocol::GatewayFrame::fromJsonText(message->data);
        if (!frame) {
            m_logger.error(QStringLiteral("gateway decode failed"));
            continue;
        }
        if (auto *response = std::get_if<protocol::ResponseFrame>(&frame->value())) {
            // Resumes the request before the next frame is read: a reply and an event that
            // follow each other on the socket reach their handlers in that order. Settled here,
            // without a coroutine of its own: on a busy channel most frames are replies.
            m_pending.resolve(std::move(*response));
        } else if (auto *event = std::get_if<protocol::EventFrame>(&frame->value())) {
            if (event->event == QLatin1String("connect.challenge"))
                continue;
            if (event->seq) {
                const qint64 seq = *event->seq;
                // lastSeq + 1 cannot overflow: at the top of the range nothing can be missing.
                if (m_lastSeq && *m_lastSeq < std::numeric_limits<qint64>::max() && *m_lastSeq + 1 < seq
                    && m_pushHandler) {
                    co_await deliverPush(GatewayPush::seqGap(*m_lastSeq + 1, seq));
                    if (!self || !m_alive)
                        co_return;
                }
                m_lastSeq = seq;
            }
            if (event->event == QLatin1String("tick"))
                m_lastTickMs = m_clock.elapsed();
            if (m_pushHandler) {
                // Handed over here, not through a coroutine of its own per event (as the rare
                // gap notice above is): the handler is held while it runs.
                const std::shared_ptr<const PushHandler> handler = m_pushHandler;
                std::exception_ptr failure;
                try {
                    co_await (*handler)(GatewayPush::event(std::move(*event)));
                } catch (...) {
                    failure = std::current_exception();
                }
                if (failure)
                    logPushFailure(failure);
            }
        }
        if (!self || !m_alive)
            co_return;
    }
}

void GatewayChannelActor::logPushFailure(const std::exception_ptr &error)
{
    Logger::make(QStringLiteral("gateway"))
        .error(QStringLiteral("gateway push handler failed"),
            { { QStringLiteral("error"), GatewayErrors::describe(error) } });
}

QCoro::Task<void> GatewayChannelActor::deliverPush(GatewayPush push)
{
    if (!m_pushHandler)
        co_return;
    // The handler is a member: hold it so that it stays valid while it runs.
    const std::shared_ptr<const PushHandler> handler = m_pushHandler;
    std::exception_ptr failure;
    try {
        co_await (*handler)(std::move(push));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        logPushFailure(failure);
}

} // namespace vantrel
