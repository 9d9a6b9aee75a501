#pragma once
// Settling the event loop before a picture is taken or measured, for the screenshot tools and
// the desktop tests (waiting for one thing is waitUntil).

#include "WaitUntil.h"

namespace vantrel::test {

// Runs the event loop until nothing is left to do: a pass delivers no event (queued layout and
// signals, painting, what those cause) and no animation with an end runs in a shown window
// (endless ones, a spinner, are part of the picture). False when still busy at the deadline.
bool settleEventLoop(int timeoutMs = 5000);

} // namespace vantrel::test
