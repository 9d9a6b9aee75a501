#pragma once
// ProcessRunner over QProcess and QCoro. The child runs in a process group of its own so
// that a time-out reaches what it started too; once it has been killed nothing waits for
// descendants that still hold the pipes.

#include "Vantrel/Platform/ProcessRunner.h"

namespace vantrel {

class QtProcessRunner : public ProcessRunner
{
public:
    QCoro::Task<ProcessOutcome> run(ProcessSpec spec) override;
};

} // namespace vantrel
