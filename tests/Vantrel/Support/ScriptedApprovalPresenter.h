#pragma once

#include "Vantrel/ExecApprovals/ExecApprovalsPromptPresenter.h"

#include <QList>

namespace vantrel::test {

// The approval prompt answered by the test. Fake: the dialog is a widget with its own tests;
// here only the answer matters, and what was asked.
class ScriptedApprovalPresenter final : public ExecApprovalsPromptPresenter
{
public:
    ExecApprovalDecision answer = ExecApprovalDecision::deny;
    QList<ExecApprovalPromptRequest> seen;
    QCoro::Task<ExecApprovalDecision> prompt(ExecApprovalPromptRequest request) override
    {
        seen.append(request);
        auto copy = answer; // a copy: co_return moves from what it names
        co_return copy;
    }
};

} // namespace vantrel::test
