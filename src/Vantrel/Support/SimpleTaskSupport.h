#pragma once
// Starting a background task at most once per slot: a one-shot task, or a loop that runs an
// operation, sleeps, and runs it again until cancelled. Both run on the calling (main) thread;
// the slot is not cleared when the task ends: the owner clears or cancels it. An error a run
// ends with is logged at warning level with `what` (the loop goes on).

#include "TaskHandle.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>

namespace vantrel::SimpleTaskSupport {

using Operation = std::function<QCoro::Task<void>()>;

void start(TaskSlot &slot, Operation operation, QString what);
// Runs the operation at once, then after each interval until cancelled. A cancellation during
// the sleep ends the sleep early and is followed by one last run.
void startDetachedLoop(TaskSlot &slot, std::chrono::milliseconds interval, Operation operation, QString what);

} // namespace vantrel::SimpleTaskSupport
