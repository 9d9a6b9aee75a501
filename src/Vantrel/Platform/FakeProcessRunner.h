#pragma once
// A ProcessRunner for tests: records every run asked of it and answers from a handler, without
// starting anything.

#include "Vantrel/Platform/ProcessRunner.h"

#include <functional>
#include <vector>

namespace vantrel {

class FakeProcessRunner : public ProcessRunner
{
public:
    using Handler = std::function<ProcessOutcome(const ProcessSpec &)>;

    explicit FakeProcessRunner(Handler handler = {})
        : m_handler(std::move(handler))
    {
    }
    void setHandler(Handler handler) { m_handler = std::move(handler); }

    QCoro::Task<ProcessOutcome> run(ProcessSpec spec) override;

    const std::vector<ProcessSpec> &calls() const { return m_calls; }

    static ProcessOutcome exited(int code, QByteArray out = {}, QByteArray err = {});
    static ProcessOutcome timedOut();
    static ProcessOutcome failedToStart(QString error);

private:
    Handler m_handler;
    std::vector<ProcessSpec> m_calls;
};

} // namespace vantrel
