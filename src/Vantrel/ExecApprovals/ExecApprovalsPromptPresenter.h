#pragma once
// Shows the approval dialog for one request and answers the user's decision. The dialog is
// opened without a nested event loop and awaited; closing it any other way than with the two
// allow buttons is "deny". Tests give their own answers.

#include "Vantrel/ExecApprovals/ExecHostRecords.h"

#include <QCoro/QCoroTask>

namespace vantrel {

class ExecApprovalsPromptPresenter
{
public:
    virtual ~ExecApprovalsPromptPresenter() = default;
    virtual QCoro::Task<ExecApprovalDecision> prompt(ExecApprovalPromptRequest request) = 0;
};

} // namespace vantrel
