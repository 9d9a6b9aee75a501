#include "VantrelKit/Gateway/WebSocketTasking.h"

#include "VantrelKit/Async/NextSignal.h"

namespace vantrel {

// Suspends the receiving coroutine until wakeReceiver(); a coroutine destroyed while it
// waits is forgotten.
class WebSocketTasking::ReceiverWait
{
public:
    explicit ReceiverWait(WebSocketTasking *task)
        : m_task(task)
    {
    }
    ReceiverWait(ReceiverWait &&other) noexcept
        : m_task(other.m_task)
    {
    }
    ReceiverWait(const ReceiverWait &) = delete;
    ReceiverWait &operator=(const ReceiverWait &) = delete;
    ~ReceiverWait()
    {
        if (m_handle && m_task->m_receiver == m_handle)
            m_task->m_receiver = {};
    }
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) noexcept
    {
        m_handle = handle;
        m_task->m_receiver = handle;
    }
    void await_resume() const noexcept { }

private:
    WebSocketTasking *m_task;
    std::coroutine_handle<> m_handle;
};

QCoro::Task<WebSocketMessage> WebSocketTasking::receive(
    CancellationToken token, std::shared_ptr<WebSocketTasking> keepAlive)
{
    Q_UNUSED(keepAlive)
    while (true) {
        if (!m_inbox.empty()) {
            WebSocketMessage message = std::move(m_inbox.front());
            m_inbox.pop_front();
            co_return message;
        }
        if (m_failure)
            throw *m_failure;
        token.throwIfCancelled();
        if (!m_receiver) {
            // Only the directly resumed reader's token is watched: a second reader's token must
            // not take the watch away from the one that waits here.
            watchCancellation(token);
            co_await ReceiverWait(this);
        } else {
            // A second reader at the same time (never the channel's own way): it waits for
            // the signal, as every reader once did.
            const auto wake = token.onCancelled(this, [this] { Q_EMIT changed(); });
            co_await NextSignal(this, &WebSocketTasking::changed);
            QObject::disconnect(wake);
        }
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
