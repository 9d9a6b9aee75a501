#include "Vantrel/ExecApprovals/ExecHostExecutor.h"

#include "Vantrel/ExecApprovals/ExecApprovalFollowUp.h"

namespace vantrel {

ExecHostExecutor::ExecHostExecutor(Dependencies dependencies)
    : m_deps(std::move(dependencies))
{
}

QCoro::Task<ExecHostResponse> ExecHostExecutor::handle(ExecHostRequest request)
{
    const auto validated = ExecHostRequestEvaluator::validateRequest(request);
    if (const auto *error = std::get_if<ExecHostError>(&validated))
        co_return ExecHostResponse::failure(*error);
    const ExecHostValidatedRequest valid = std::get<ExecHostValidatedRequest>(validated);

    ExecApprovalEvaluationPipeline::Inputs inputs;
    inputs.command = valid.command;
    inputs.rawCommand = valid.displayCommand;
    inputs.cwd = request.cwd;
    inputs.envOverrides = request.env;
    inputs.agentId = request.agentId;
    const ExecApprovalEvaluation context = co_await ExecApprovalEvaluationPipeline::build(inputs, m_deps.skillTrust);

    const ExecHostPolicyDecision::Value outcome
        = co_await ExecApprovalFollowUp::decide(context, request.approvalDecision, m_deps.presenter, request);
    if (const auto *deny = std::get_if<ExecHostPolicyDecision::Deny>(&outcome))
        co_return ExecHostResponse::failure(deny->error);

    ExecApprovalFollowUp::persistAllowlistEntry(request.approvalDecision, context);

    ExecApprovalFollowUp::recordAllowlistUses(context);

    const std::optional<ExecHostResponse> refusal = co_await ensureScreenRecordingAccess(request.needsScreenRecording);
    if (refusal)
        co_return *refusal;

    const ExecEnvironment env
        = ExecApprovalFollowUp::runEnvironment(context, std::get<ExecHostPolicyDecision::Allow>(outcome));
    ExecHostResponse response = co_await runCommand(valid.command, request.cwd, env, request.timeoutMs);
    co_return response;
}

QCoro::Task<std::optional<ExecHostResponse>> ExecHostExecutor::ensureScreenRecordingAccess(std::optional<bool> needed)
{
    if (needed != true)
        co_return std::nullopt;
    bool granted = false;
    if (m_deps.screenRecordingGranted) {
        const bool answer = co_await m_deps.screenRecordingGranted();
        granted = answer;
    }
    if (granted)
        co_return std::nullopt;
    co_return ExecHostResponse::failure({ QStringLiteral("UNAVAILABLE"),
        QStringLiteral("PERMISSION_MISSING: screenRecording"), QStringLiteral("permission:screenRecording") });
}

QCoro::Task<ExecHostResponse> ExecHostExecutor::runCommand(
    QStringList command, std::optional<QString> cwd, ExecEnvironment env, std::optional<qint64> timeoutMs)
{
    ExecHostResponse response;
    response.ok = true;
    response.payload = co_await ExecApprovalFollowUp::runCommand(
        std::move(command), std::move(cwd), std::move(env), timeoutMs, m_deps.shell);
    co_return response;
}

} // namespace vantrel
