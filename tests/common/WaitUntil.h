#pragma once
// Waiting on the event loop for the thing itself rather than for a guessed time, shared by the
// tests and the screenshot tools (which link no test framework).

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <functional>

namespace vantrel::test {

// Runs the event loop until the predicate holds or the deadline passes; returns the predicate.
// The loop sleeps between events and looks again every few milliseconds at what changes
// without an event of this process (another process's window, a file).
inline bool waitUntil(const std::function<bool()> &predicate, int timeoutMs = 5000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!predicate()) {
        if (deadline.hasExpired())
            return predicate();
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

} // namespace vantrel::test
