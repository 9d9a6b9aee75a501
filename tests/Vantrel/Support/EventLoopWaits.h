#pragma once
// Waiting on the event loop for the thing itself rather than for a guessed time, for the
// screenshot tools and the desktop tests: the loop sleeps between events (it does not spin) and
// looks again every few milliseconds at what changes without an event of this process.

#include <functional>

namespace vantrel::test {

// Runs the event loop until done() or the deadline; returns done().
bool waitForCondition(const std::function<bool()> &done, int timeoutMs);

// Runs the event loop until nothing is left to do: a pass delivers no event (queued layout and
// signals, painting, what those cause) and no animation with an end runs in a shown window
// (endless ones, a spinner, are part of the picture). False when still busy at the deadline.
bool settleEventLoop(int timeoutMs = 5000);

} // namespace vantrel::test
