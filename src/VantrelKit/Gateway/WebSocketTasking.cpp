#include "VantrelKit/Gateway/WebSocketTasking.h"

#include "VantrelKit/Async/NextSignal.h"

namespace vantrel {

WebSocketTasking::Arrival::~Arrival()
{
    if (m_handle && m_task->m_receiver == m_handle)
        m_task->m_receiver = {};
    QObject::disconnect(m_signalWait);
    QObject::disconnect(m_cancelWake);
}

void WebSocketTasking::Arrival::await_suspend(std::coroutine_handle<> handle)
{
    if (!m_task->m_receiver) {
        // Only the directly resumed reader's token is watched: a second reader's token must
        // not take the watch away from the one that waits here.
        m_task->watchCancellation(m_token);
        m_handle = handle;
        m_task->m_receiver = handle;
        return;
    }
    // A second reader at the same time (never the channel's own way).
    WebSocketTasking *task = m_task;
    m_cancelWake = m_token.onCancelled(task, [task] { Q_EMIT task->changed(); });
    m_signalWait = QObject::connect(
        task, &WebSocketTasking::changed, task,
        [this, handle] {
            QObject::disconnect(m_signalWait);
            handle.resume(); // may destroy this awaiter: touch nothing afterwards
        },
        Qt::DirectConnection);
}

std::optional<WebSocketMessage> WebSocketTasking::takeMessage(const CancellationToken &token)
{
    if (!m_inbox.empty()) {
        std::optional<WebSocketMessage> message(std::move(m_inbox.front()));
        m_inbox.pop_front();
        return message;
    }
    if (m_failure)
        throw *m_failure;
    token.throwIfCancelled();
    return std::nullopt;
}

QCoro::Task<WebSocketMessage> WebSocketTasking::receive(
    CancellationToken token, std::shared_ptr<WebSocketTasking> keepAlive)
{
    Q_UNUSED(keepAlive)
    while (true) {
        if (auto message = takeMessage(token)) {
            WebSocketMessage taken = std::move(*message);
            co_return taken;
        }
        co_await arrival(token);
    }
}

void WebSocketTasking::wakeReceiver()
{
    if (const auto receiver = std::exchange(m_receiver, {}))
        receiver.resume();
}

void WebSocketTasking::watchCancellation(const CancellationToken &token)
{
    if (m_watched && *m_watched == token)
        return;
    QObject::disconnect(m_cancelWatch);
    m_watched = token;
    m_cancelWatch = token.onCancelled(this, [this] {
        wakeReceiver();
        Q_EMIT changed();
    });
}

QCoro::Task<void> WebSocketTasking::ping(CancellationToken token)
{
    const quint64 before = m_pongs;
    sendPing();
    while (m_pongs == before) {
        if (m_failure)
            throw *m_failure;
        token.throwIfCancelled();
        const auto wake = token.onCancelled(this, [this] { Q_EMIT changed(); });
        co_await NextSignal(this, &WebSocketTasking::changed);
        QObject::disconnect(wake);
    }
}

void WebSocketTasking::deliver(WebSocketMessage message)
{
    m_inbox.push_back(std::move(message));
    wakeReceiver();
    Q_EMIT changed();
}

void WebSocketTasking::fail(const GatewayTransportError &error)
{
    if (!m_failure)
        m_failure = error;
    wakeReceiver();
    Q_EMIT changed();
}

void WebSocketTasking::ponged()
{
    ++m_pongs;
    Q_EMIT changed();
}

WebSocketTaskBox::WebSocketTaskBox(WebSocketTasking *task)
    : m_task(task, [](WebSocketTasking *t) { t->deleteLater(); })
{
}

QCoro::Task<WebSocketMessage> WebSocketTaskBox::receive(CancellationToken token)
{
    return m_task->receive(std::move(token), m_task);
}

QCoro::Task<void> WebSocketTaskBox::sendPing(CancellationToken token)
{
    auto keep = m_task;
    co_await keep->ping(std::move(token));
}

} // namespace vantrel
