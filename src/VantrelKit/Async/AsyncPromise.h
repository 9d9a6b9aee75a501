#pragma once
// A one-shot result that one side settles and any number of coroutines await: the bridge
// from callbacks and frame handlers to waiting tasks. Settling twice keeps the first outcome.
// Waiters are resumed from the event loop, never from inside resolve()/reject(), so that the
// code that settles a promise is not re-entered by the code that waits on it.

#include "VantrelKit/Async/NextSignal.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QTimer>

#include <exception>
#include <memory>
#include <optional>
#include <variant>

namespace vantrel {

class AsyncPromiseSignal : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void settled();
};

template<typename T> class AsyncPromise : public std::enable_shared_from_this<AsyncPromise<T>>
{
public:
    static std::shared_ptr<AsyncPromise> create() { return std::shared_ptr<AsyncPromise>(new AsyncPromise()); }

    bool isSettled() const { return m_value.has_value() || m_error; }

    void resolve(T value)
    {
        if (isSettled())
            return;
        m_value.emplace(std::move(value));
        notify();
    }

    void reject(std::exception_ptr error)
    {
        if (isSettled())
            return;
        m_error = std::move(error);
        notify();
    }

    template<typename E> void reject(E error) { reject(std::make_exception_ptr(std::move(error))); }

    // Waits for the outcome: the value, or the error rethrown.
    QCoro::Task<T> wait()
    {
        auto keep = this->shared_from_this();
        while (!m_notified)
            co_await NextSignal(&m_signal, &AsyncPromiseSignal::settled);
        if (m_error)
            std::rethrow_exception(m_error);
        // Each waiter gets a copy: co_return moves from the object it names, which would leave
        // the next waiter an empty value.
        T value = *m_value;
        co_return value;
    }

private:
    AsyncPromise() = default;

    void notify()
    {
        QTimer::singleShot(0, &m_signal, [this] {
            m_notified = true;
            Q_EMIT m_signal.settled();
        });
    }

    AsyncPromiseSignal m_signal;
    std::optional<T> m_value;
    std::exception_ptr m_error;
    bool m_notified = false;
};

} // namespace vantrel
