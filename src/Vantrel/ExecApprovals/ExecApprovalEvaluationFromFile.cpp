// The pipeline's one step that reads the approvals file, apart from the pure steps that the
// allowlist's fuzzing and execution checks compile on their own.

#include "Vantrel/ExecApprovals/ExecApprovalEvaluation.h"
#include "Vantrel/ExecApprovals/ExecApprovalsStore.h"

namespace vantrel::ExecApprovalEvaluationPipeline {

QCoro::Task<ExecApprovalEvaluation> build(Inputs inputs, ExecSkillTrustSource *trust)
{
    const ExecApprovalsResolved policy = ExecApprovalsStore::resolveFromFile(
        ExecApprovalsStore::ensureFile(), ExecApprovalHelpers::nonBlank(inputs.agentId));
    std::optional<ExecSkillTrustIndex> index;
    if (policy.agent.autoAllowSkills && trust) {
        // Resolving first tells whether anything would be asked about at all.
        const ExecApprovalEvaluation probe = assemble(inputs, policy, std::nullopt);
        if (!probe.allowlistResolutions.isEmpty()) {
            ExecSkillTrustIndex fetched = co_await trust->currentTrust(false);
            index = std::move(fetched);
        }
    }
    co_return assemble(inputs, policy, index);
}

} // namespace vantrel::ExecApprovalEvaluationPipeline
