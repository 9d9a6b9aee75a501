#pragma once
// The channel's requests that wait for their responses, each under its own time limit.
//
// All limits share one timer aimed at the earliest deadline, and a request that is answered
// or fails leaves no timer behind: a busy channel answers hundreds of thousands of requests
// within one default limit, and a timer per request would keep them all alive (Qt keeps its
// timers in a list that every start and stop walks).
//
// A response resumes its waiter at once, from inside resolve(), so the caller sees its reply
// before the channel handles the next frame of the socket; the code that calls resolve() must
// expect to be re-entered. Failures (a time limit, a lost socket, a shutdown) resume their
// waiters from the event loop, like any other settled promise of this project.
//
// Threading: used on the thread that made it only.

#include "VantrelProtocol/GatewayFrames.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QTimer>

#include <coroutine>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace vantrel {

class GatewayPendingRequests : public QObject
{
    Q_OBJECT
public:
    // Makes the error a request fails with when its limit (milliseconds) passes unanswered.
    using TimeoutError = std::function<std::exception_ptr(double limitMs)>;

    class Slot;

    // What request() awaits: the response frame, or the failure rethrown.
    class Awaiter
    {
    public:
        explicit Awaiter(std::shared_ptr<Slot> slot)
            : m_slot(std::move(slot))
        {
        }
        bool await_ready() const noexcept;
        void await_suspend(std::coroutine_handle<> waiting) noexcept;
        protocol::ResponseFrame await_resume();

    private:
        std::shared_ptr<Slot> m_slot;
    };

    explicit GatewayPendingRequests(TimeoutError timeoutError, QObject *parent = nullptr);

    // Registers a request; await the result once the request frame is on its way.
    Awaiter add(const QString &id, double limitMs);
    // Hands the response to its waiter and resumes it before returning; false when no
    // request waits for this id (answered already, timed out, or never sent from here).
    bool resolve(protocol::ResponseFrame response);
    // Fails one request, or all of them; their waiters resume from the event loop.
    void fail(const QString &id, const std::exception_ptr &error);
    void failAll(const std::exception_ptr &error);

    qsizetype size() const { return m_byId.size(); }
    bool isTimerActive() const { return m_timer.isActive(); }

private:
    std::shared_ptr<Slot> take(const QString &id);
    void arm();
    void expire();

    TimeoutError m_timeoutError;
    QHash<QString, std::shared_ptr<Slot>> m_byId;
    std::multimap<qint64, Slot *> m_byDeadline; // milliseconds on m_clock
    QElapsedTimer m_clock;
    QTimer m_timer;
    std::optional<qint64> m_timerTarget; // the deadline the timer is aimed at
};

} // namespace vantrel
