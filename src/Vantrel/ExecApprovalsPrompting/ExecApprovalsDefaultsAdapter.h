#pragma once
// The application state's view of the approvals file's defaults, over the approvals store.

#include "Vantrel/ExecApprovals/ExecApprovalsStore.h"
#include "Vantrel/State/ExecApprovalQuickMode.h"

namespace vantrel {

class ExecApprovalsDefaultsAdapter final : public ExecApprovalsDefaultsStore
{
public:
    ExecApprovalsResolvedDefaults resolveDefaults() override { return ExecApprovalsStore::resolveDefaults(); }
    bool updateDefaults(const std::function<void(ExecApprovalsDefaults &)> &mutate) override
    {
        QString notSaved;
        ExecApprovalsStore::updateDefaults(mutate, &notSaved);
        if (notSaved.isEmpty())
            return true;
        ExecApprovalsStore::tellNotSaved(notSaved);
        return false;
    }
};

} // namespace vantrel
