#pragma once
// The small WebSocket interface the gateway channel is written against.
//
// A task is one socket. Implementations push what the socket delivers into the base class
// (deliver/fail/ponged); the base keeps an inbox so that receive() hands out messages one
// at a time, in order, whenever the reader asks. A waiting receive() ends with
// CancelledError when its token is cancelled, which the channel's time limits rely on.

#include "VantrelKit/Async/CancellationToken.h"
#include "VantrelKit/Gateway/GatewayErrors.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QUrl>

#include <coroutine>
#include <deque>
#include <memory>
#include <optional>

namespace vantrel {

struct WebSocketMessage
{
    QByteArray data;
    bool binary = true;
};

class WebSocketTasking : public QObject
{
    Q_OBJECT
public:
    enum class State { suspended, running, canceling, completed };

    virtual State state() const = 0;
    virtual void resume() = 0;
    virtual void cancel(int closeCode, const QByteArray &reason = {}) = 0;
    // Hands one binary message to the socket; throws GatewayTransportError when it cannot.
    virtual void send(const QByteArray &bytes) = 0;
    virtual void sendPing() = 0;

    // The next message; throws the socket's failure once the inbox is empty. `keepAlive`, when
    // given, holds the task for as long as the receive runs.
    QCoro::Task<WebSocketMessage> receive(
        CancellationToken token, std::shared_ptr<WebSocketTasking> keepAlive = nullptr);

    // receive() in two steps, for a reader that reads every message of the socket and keeps the
    // task alive itself (the channel's receive loop): no coroutine is made per message.
    //   while (!(message = task.takeMessage(token))) co_await task.arrival(token);
    // takeMessage() hands out the next message, or nothing when the inbox is empty; it throws
    // the socket's failure, or CancelledError once the token is cancelled, when there is none.
    std::optional<WebSocketMessage> takeMessage(const CancellationToken &token);
    class Arrival;
    // Waits until a message, a failure or the token's cancellation may have come.
    Arrival arrival(const CancellationToken &token);
    // Sends a ping and waits for its pong; throws when the socket fails first.
    QCoro::Task<void> ping(CancellationToken token);

Q_SIGNALS:
    void changed();

protected:
    void deliver(WebSocketMessage message);
    void fail(const GatewayTransportError &error);
    void ponged();

private:
    void wakeReceiver();
    void watchCancellation(const CancellationToken &token);

    std::deque<WebSocketMessage> m_inbox;
    std::optional<GatewayTransportError> m_failure;
    quint64 m_pongs = 0;
    // The reader suspended in receive(), resumed directly when something arrives: the channel
    // reads every frame this way, and a signal connection made and dropped per frame cost
    // more than the frame's own handling.
    std::coroutine_handle<> m_receiver;
    // The token a receive waited under last, and the one connection that wakes the reader
    // when it is cancelled (kept while later receives use the same token).
    std::optional<CancellationToken> m_watched;
    QMetaObject::Connection m_cancelWatch;
};

// Suspends its reader until wakeReceiver(), or, when another reader waits that way already,
// until the next changed() (the way every reader once waited). A reader destroyed while it
// waits is forgotten.
class WebSocketTasking::Arrival
{
public:
    Arrival(WebSocketTasking *task, const CancellationToken &token)
        : m_task(task)
        , m_token(token)
    {
    }
    Arrival(Arrival &&other) noexcept
        : m_task(other.m_task)
        , m_token(other.m_token)
    {
    }
    Arrival(const Arrival &) = delete;
    Arrival &operator=(const Arrival &) = delete;
    ~Arrival();

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle);
    void await_resume() const noexcept { }

private:
    WebSocketTasking *m_task;
    CancellationToken m_token;
    std::coroutine_handle<> m_handle; // when waiting as the direct reader
    QMetaObject::Connection m_signalWait; // when waiting for changed()
    QMetaObject::Connection m_cancelWake;
};

inline WebSocketTasking::Arrival WebSocketTasking::arrival(const CancellationToken &token)
{
    return Arrival(this, token);
}

// Owns one task; copies share it. The task is deleted from the event loop, never from inside
// one of its own signals.
class WebSocketTaskBox
{
public:
    WebSocketTaskBox() = default;
    explicit WebSocketTaskBox(WebSocketTasking *task);

    explicit operator bool() const { return bool(m_task); }
    bool operator==(const WebSocketTaskBox &other) const { return m_task == other.m_task; }
    WebSocketTasking *task() const { return m_task.get(); }

    WebSocketTasking::State state() const { return m_task->state(); }
    void resume() { m_task->resume(); }
    void cancel(int closeCode, const QByteArray &reason = {}) { m_task->cancel(closeCode, reason); }
    void send(const QByteArray &bytes) { m_task->send(bytes); }
    QCoro::Task<WebSocketMessage> receive(CancellationToken token);
    QCoro::Task<void> sendPing(CancellationToken token);

private:
    std::shared_ptr<WebSocketTasking> m_task;
};

class WebSocketSessioning
{
public:
    virtual ~WebSocketSessioning() = default;
    // A new socket for the URL, not yet started.
    virtual WebSocketTaskBox makeWebSocketTask(const QUrl &url) = 0;
};

struct WebSocketSessionBox
{
    std::shared_ptr<WebSocketSessioning> session;
};

} // namespace vantrel
