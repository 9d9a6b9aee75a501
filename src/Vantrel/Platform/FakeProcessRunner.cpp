#include "Vantrel/Platform/FakeProcessRunner.h"

namespace vantrel {

QCoro::Task<ProcessOutcome> FakeProcessRunner::run(ProcessSpec spec)
{
    m_calls.push_back(spec);
    if (!m_handler)
        co_return failedToStart(QStringLiteral("no fake answer"));
    co_return m_handler(spec);
}

ProcessOutcome FakeProcessRunner::exited(int code, QByteArray out, QByteArray err)
{
    ProcessOutcome outcome;
    outcome.status = ProcessOutcome::Status::exited;
    outcome.exitCode = code;
    outcome.standardOutput = std::move(out);
    outcome.standardError = std::move(err);
    return outcome;
}

ProcessOutcome FakeProcessRunner::timedOut()
{
    ProcessOutcome outcome;
    outcome.status = ProcessOutcome::Status::timedOut;
    return outcome;
}

ProcessOutcome FakeProcessRunner::failedToStart(QString error)
{
    ProcessOutcome outcome;
    outcome.status = ProcessOutcome::Status::failedToStart;
    outcome.errorString = std::move(error);
    return outcome;
}

} // namespace vantrel
