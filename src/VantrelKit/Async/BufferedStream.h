#pragma once
// A single-reader stream with a bounded buffer: the producer's feed never blocks, and when
// the reader falls behind by more than `capacity` values the oldest unread ones are dropped.
//
//   auto [stream, feed] = BufferedStream<int>::make(100, [] { /* reader went away */ });
//   feed.yield(1);                      // false once the stream has terminated
//   std::optional<int> v = co_await stream.next(); // nothing once finished and drained
//
// The stream terminates when the producer finishes it or when the reader goes away (the
// stream object is destroyed); `onTermination` runs once, from the event loop, at that moment,
// so subscription registries can forget the feed. Used on one thread (the main thread).
// A reader that wants to stop waiting while blocked in next() passes a CancellationToken:
// next() then returns nothing.

#include "VantrelKit/Async/CancellationToken.h"
#include "VantrelKit/Async/NextSignal.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QTimer>

#include <coroutine>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace vantrel {

class BufferedStreamSignal : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void changed();
};

template<typename T> class BufferedStream
{
    struct State
    {
        std::deque<T> buffer;
        std::size_t capacity = 1;
        bool finished = false;
        bool terminated = false;
        std::function<void()> onTermination;
        BufferedStreamSignal signal;
        std::size_t dropped = 0;
        // The reader suspended in next() without a cancellation token: resumed directly,
        // which spares a signal connection per value on a busy stream.
        std::coroutine_handle<> waiter;
        // Readers waiting in next() with a cancellation token, which listen to the signal.
        int signalWaiters = 0;

        void wake()
        {
            if (const auto reader = std::exchange(waiter, {}))
                reader.resume();
            if (signalWaiters > 0)
                Q_EMIT signal.changed();
        }

        void terminate()
        {
            if (terminated)
                return;
            terminated = true;
            if (auto callback = std::move(onTermination)) {
                onTermination = nullptr;
                // The application as context: the state (and its signal object) may be gone by
                // then, and the callback guards its own receiver.
                QTimer::singleShot(0, QCoreApplication::instance(), [callback = std::move(callback)] { callback(); });
            }
        }
    };

public:
    class Feed
    {
    public:
        Feed() = default;
        // Appends a value; false when the stream has terminated (the value is dropped).
        bool yield(T value) const
        {
            const auto state = m_state.lock();
            if (!state || state->terminated || state->finished)
                return false;
            state->buffer.push_back(std::move(value));
            while (state->buffer.size() > state->capacity) {
                state->buffer.pop_front();
                ++state->dropped;
            }
            state->wake();
            return true;
        }
        // Ends the stream: the reader drains what is buffered, then next() gives nothing.
        void finish() const
        {
            const auto state = m_state.lock();
            if (!state || state->finished)
                return;
            state->finished = true;
            state->terminate();
            state->wake();
        }
        bool isTerminated() const
        {
            const auto state = m_state.lock();
            return !state || state->terminated;
        }

    private:
        friend class BufferedStream;
        explicit Feed(std::weak_ptr<State> state)
            : m_state(std::move(state))
        {
        }
        std::weak_ptr<State> m_state;
    };

    struct Pair
    {
        BufferedStream stream;
        Feed feed;
    };

    static Pair make(std::size_t capacity, std::function<void()> onTermination = {})
    {
        auto state = std::make_shared<State>();
        state->capacity = capacity == 0 ? 1 : capacity;
        state->onTermination = std::move(onTermination);
        Feed feed { std::weak_ptr<State>(state) };
        return Pair { BufferedStream(std::move(state)), std::move(feed) };
    }

    BufferedStream(BufferedStream &&other) noexcept = default;
    BufferedStream &operator=(BufferedStream &&other) noexcept
    {
        if (this != &other) {
            release();
            m_state = std::move(other.m_state);
        }
        return *this;
    }
    BufferedStream(const BufferedStream &) = delete;
    BufferedStream &operator=(const BufferedStream &) = delete;
    ~BufferedStream() { release(); }

    // The next value; nothing when the stream has finished and is drained, or when `cancel`
    // fires while waiting.
    QCoro::Task<std::optional<T>> next(std::optional<CancellationToken> cancel = std::nullopt)
    {
        auto state = m_state; // keeps the state alive across the wait
        if (!state)
            co_return std::nullopt;
        while (state->buffer.empty() && !state->finished) {
            if (!cancel) {
                co_await Wait(state.get());
                continue;
            }
            if (cancel->isCancelled())
                co_return std::nullopt;
            const QMetaObject::Connection relay = QObject::connect(
                cancel->state(), &CancellationState::cancelled, &state->signal, &BufferedStreamSignal::changed);
            // Counted while suspended, and uncounted even when the reader is destroyed there.
            const struct Listening
            {
                State *state;
                explicit Listening(State *s)
                    : state(s)
                {
                    ++state->signalWaiters;
                }
                ~Listening() { --state->signalWaiters; }
            } listening(state.get());
            co_await NextSignal(&state->signal, &BufferedStreamSignal::changed);
            QObject::disconnect(relay);
        }
        if (state->buffer.empty())
            co_return std::nullopt;
        T value = std::move(state->buffer.front());
        state->buffer.pop_front();
        co_return value;
    }

    // Values taken from the buffer without waiting (for readers that poll).
    std::optional<T> tryNext()
    {
        if (!m_state || m_state->buffer.empty())
            return std::nullopt;
        T value = std::move(m_state->buffer.front());
        m_state->buffer.pop_front();
        return value;
    }

    std::size_t bufferedCount() const { return m_state ? m_state->buffer.size() : 0; }
    std::size_t droppedCount() const { return m_state ? m_state->dropped : 0; }
    bool isFinished() const { return !m_state || (m_state->finished && m_state->buffer.empty()); }

private:
    // Suspends the reader until the next wake(); a reader destroyed meanwhile is forgotten.
    class Wait
    {
    public:
        explicit Wait(State *state)
            : m_state(state)
        {
        }
        Wait(Wait &&other) noexcept
            : m_state(other.m_state)
        {
        }
        Wait(const Wait &) = delete;
        Wait &operator=(const Wait &) = delete;
        ~Wait()
        {
            if (m_handle && m_state->waiter == m_handle)
                m_state->waiter = {};
        }
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) noexcept
        {
            m_handle = handle;
            m_state->waiter = handle;
        }
        void await_resume() const noexcept { }

    private:
        State *m_state;
        std::coroutine_handle<> m_handle;
    };

    explicit BufferedStream(std::shared_ptr<State> state)
        : m_state(std::move(state))
    {
    }

    void release()
    {
        if (!m_state)
            return;
        m_state->terminate();
        // A next() still suspended holds its own reference and is woken to see the end.
        m_state->finished = true;
        auto state = std::move(m_state);
        state->wake();
    }

    std::shared_ptr<State> m_state;
};

} // namespace vantrel
