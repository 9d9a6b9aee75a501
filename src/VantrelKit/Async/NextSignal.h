#pragma once
// co_await NextSignal(sender, &Sender::signal): waits for the next emission of a signal and
// resumes the waiting coroutine directly from inside that emission. Used by the primitives
// of this folder in place of QCoro's signal awaiter, which resumes through queued events and
// can miss or duplicate wake-ups when a signal fires several times in one turn of the loop.
// The sender must outlive the wait (the primitives keep their senders alive).

#include <QCoreApplication>
#include <QObject>
#include <QPointer>

#include <coroutine>

namespace vantrel {

template<typename Sender, typename Signal> class NextSignal
{
public:
    NextSignal(Sender *sender, Signal signal)
        : m_sender(sender)
        , m_signal(signal)
    {
    }
    // Moved only before it is awaited (the coroutine machinery may move it into place).
    NextSignal(NextSignal &&other) noexcept
        : m_sender(other.m_sender)
        , m_signal(other.m_signal)
    {
    }
    NextSignal(const NextSignal &) = delete;
    NextSignal &operator=(const NextSignal &) = delete;
    ~NextSignal() { QObject::disconnect(m_connection); }

    bool await_ready() const noexcept { return m_sender.isNull(); }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        m_connection = QObject::connect(
            m_sender.data(), m_signal, m_sender.data(),
            [this, waiting](auto &&...) {
                QObject::disconnect(m_connection);
                waiting.resume(); // may destroy this awaiter: touch nothing afterwards
            },
            Qt::DirectConnection);
    }
    void await_resume() const noexcept { }

private:
    QPointer<Sender> m_sender;
    Signal m_signal;
    QMetaObject::Connection m_connection;
};

// co_await QueuedSignal(sender, &Sender::signal): waits for the next emission and resumes the
// waiting coroutine from the event loop, as QCoro's signal awaiter does. Unlike that awaiter,
// whose queued resumption is dropped with its sender, a sender destroyed first also resumes
// the waiter (from the loop, once the sender is gone), so the waiter is never left suspended
// for good; it checks whether its sender still exists before using it.
template<typename Sender, typename Signal> class QueuedSignal
{
public:
    QueuedSignal(Sender *sender, Signal signal)
        : m_sender(sender)
        , m_signal(signal)
    {
    }
    // Moved only before it is awaited (the coroutine machinery may move it into place).
    QueuedSignal(QueuedSignal &&other) noexcept
        : m_sender(other.m_sender)
        , m_signal(other.m_signal)
    {
    }
    QueuedSignal(const QueuedSignal &) = delete;
    QueuedSignal &operator=(const QueuedSignal &) = delete;
    ~QueuedSignal() { disconnect(); }

    bool await_ready() const noexcept { return m_sender.isNull(); }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        const auto wake = [this, waiting](auto &&...) {
            disconnect();
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [waiting] { waiting.resume(); }, Qt::QueuedConnection);
        };
        m_emitted = QObject::connect(m_sender.data(), m_signal, m_sender.data(), wake, Qt::DirectConnection);
        m_destroyed = QObject::connect(
            m_sender.data(), &QObject::destroyed, QCoreApplication::instance(), wake, Qt::DirectConnection);
    }
    void await_resume() const noexcept { }

private:
    void disconnect()
    {
        QObject::disconnect(m_emitted);
        QObject::disconnect(m_destroyed);
    }

    QPointer<Sender> m_sender;
    Signal m_signal;
    QMetaObject::Connection m_emitted;
    QMetaObject::Connection m_destroyed;
};

} // namespace vantrel
