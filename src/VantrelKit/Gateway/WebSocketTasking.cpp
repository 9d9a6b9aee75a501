#include "VantrelKit/Gateway/WebSocketTasking.h"

#include "VantrelKit/Async/NextSignal.h"

namespace vantrel {

QCoro::Task<WebSocketMessage> WebSocketTasking::receive(CancellationToken token)
{
    while (true) {
        if (!m_inbox.empty()) {
            WebSocketMessage message = std::move(m_inbox.front());
            m_inbox.pop_front();
            co_return message;
        }
        if (m_failure)
            throw *m_failure;
        token.throwIfCancelled();
        const auto wake = token.onCancelled(this, [this] { Q_EMIT changed(); });
        co_await NextSignal(this, &WebSocketTasking::changed);
        QObject::disconnect(wake);
    }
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
    Q_EMIT changed();
}

void WebSocketTasking::fail(const GatewayTransportError &error)
{
    if (!m_failure)
        m_failure = error;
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
    auto keep = m_task;
    co_return co_await keep->receive(std::move(token));
}

QCoro::Task<void> WebSocketTaskBox::sendPing(CancellationToken token)
{
    auto keep = m_task;
    co_await keep->ping(std::move(token));
}

} // namespace vantrel
