#pragma once
// co_await NextSignal(sender, &Sender::signal): waits for the next emission of a signal and
// resumes the waiting coroutine directly from inside that emission. Used by the primitives
// of this folder in place of QCoro's signal awaiter, which resumes through queued events and
// can miss or duplicate wake-ups when a signal fires several times in one turn of the loop.
// The sender must outlive the wait (the primitives keep their senders alive).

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

} // namespace vantrel
