#pragma once
// Whether the process has been asked to end by a termination signal, and the forced exit that
// follows such a signal when the orderly end does not come in time.
//
// The mark is made inside the signal handler (an atomic and a write into a pipe, both safe
// there), so that it holds from the signal on: start-up reads it between its steps and skips
// the rest, however far it has got, and the forced exit counts from the signal itself, not
// from the moment the event loop gets to the signal.
//
// The forced exit runs on a thread of its own, started when it is armed and blocked until the
// first mark: it ends the process with status 0 the given delay after that mark, whatever the
// main thread does meanwhile (stalled in a start-up step, its event loop ended, destroying the
// app).

#include <chrono>

namespace vantrel::ProcessEnding {

// Async-signal-safe. The first signal counts; later ones change nothing.
void markFromSignal(int signal) noexcept;
// Whether a termination signal has come.
bool requested() noexcept;
// The first signal's number; 0 before it.
int signalNumber() noexcept;

// Starts the forced exit's thread: `delay` after the first mark, the process ends with
// status 0. Once per process; later calls change nothing.
void armForcedExit(std::chrono::milliseconds delay);
bool forcedExitArmed() noexcept;

// Forgets the mark, for a process that goes on after a signal it handled (a test's own); an
// armed forced exit, once counting, is not stopped.
void forget() noexcept;

} // namespace vantrel::ProcessEnding
