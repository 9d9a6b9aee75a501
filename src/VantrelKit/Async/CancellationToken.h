#pragma once
// The one cancellation facility of the project.
//
// QCoro tasks cannot be cancelled from outside, so cancellation is cooperative: whoever may
// want to stop a piece of work hands it a CancellationToken; the work watches the token and
// ends itself. A token is a cheap handle to shared state: copies see the same state, and
// cancel() on any copy cancels all of them. Tokens are used on the thread that made them
// (the main thread for everything in this project).
//
// How an operation cooperates:
//   - between steps, check isCancelled() (or call throwIfCancelled()) and stop;
//   - while waiting on something that cannot itself be cancelled (a socket, a signal), make the
//     wait end when the token fires: register onCancelled(context, ...) and close the socket or
//     emit the awaited signal there; AsyncRace::sleep(duration, token) is a cancellable wait.
// An operation that ignores its token simply runs to its end; whoever raced it waits for that
// end and discards its late result.

#include "VantrelKit/Errors/VantrelError.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <stdexcept>

namespace vantrel {

// The error a cancelled operation ends with.
class CancelledError : public VantrelError
{
public:
    CancelledError()
        : VantrelError(QStringLiteral("cancelled"))
    {
    }
    QString message() const override { return QStringLiteral("The operation was cancelled."); }
};

// The shared state behind tokens; its signal fires once, on the first cancel().
class CancellationState : public QObject
{
    Q_OBJECT
public:
    bool isCancelled() const { return m_cancelled; }
    void cancel();

Q_SIGNALS:
    void cancelled();

private:
    bool m_cancelled = false;
};

class CancellationToken
{
public:
    // A fresh token that is not cancelled.
    CancellationToken();

    void cancel() const;
    bool isCancelled() const;
    void throwIfCancelled() const;

    // Calls `callback` once when the token is cancelled, or at once when it already is; nothing
    // happens after `context` is destroyed. The returned connection can be disconnected.
    QMetaObject::Connection onCancelled(const QObject *context, std::function<void()> callback) const;

    // A new token that is cancelled when this one is (but not the other way round).
    CancellationToken child() const;

    // The object whose cancelled() signal awaitables can watch (co_await NextSignal(...)).
    CancellationState *state() const { return m_state.get(); }

    bool operator==(const CancellationToken &other) const { return m_state == other.m_state; }

private:
    std::shared_ptr<CancellationState> m_state;
};

} // namespace vantrel
