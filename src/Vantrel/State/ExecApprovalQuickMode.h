#pragma once
// The seam through which the application state reads and writes the approvals file's
// defaults; the exec-approvals subsystem implements it over its store. The vocabulary
// (ExecApprovalQuickMode, the typed ExecApprovalsDefaults) is the exec-approvals module's own.

#include "Vantrel/ExecApprovals/ExecApprovalPolicy.h"

#include <functional>

namespace vantrel {

class ExecApprovalsDefaultsStore
{
public:
    virtual ~ExecApprovalsDefaultsStore() = default;
    // The file's defaults with missing values filled in (deny, on-miss, deny, false).
    virtual ExecApprovalsResolvedDefaults resolveDefaults() = 0;
    // One read-modify-write of the file's defaults (all fields absent when it has none). False
    // when the file could not be saved (the user has been told).
    virtual bool updateDefaults(const std::function<void(ExecApprovalsDefaults &)> &mutate) = 0;
};

} // namespace vantrel
