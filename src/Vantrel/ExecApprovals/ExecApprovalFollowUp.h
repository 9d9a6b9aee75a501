#pragma once
// What each road that runs a command after an approval evaluation (the approvals socket's
// executor and the node's "system.run") does around it in the same way: the prompt it shows
// the user, the allowlist entries that allow-always adds and the uses it stamps.

#include "Vantrel/ExecApprovals/ExecApprovalEvaluation.h"

#include <optional>

namespace vantrel::ExecApprovalFollowUp {

ExecApprovalPromptRequest promptRequest(const ExecApprovalEvaluation &context, const ExecHostRequest &request);
// Allow-always under the allowlist security stores one path pattern per distinct executable.
void persistAllowlistEntry(const std::optional<ExecApprovalDecision> &decision, const ExecApprovalEvaluation &context);
// Stamps the last use of every matched allowlist entry (once per pattern) when the allowlist
// is satisfied.
void recordAllowlistUses(const ExecApprovalEvaluation &context);

} // namespace vantrel::ExecApprovalFollowUp
