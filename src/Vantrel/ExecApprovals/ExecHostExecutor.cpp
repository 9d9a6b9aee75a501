#include "Vantrel/ExecApprovals/ExecHostExecutor.h"

#include "Vantrel/ExecApprovals/ExecApprovalFollowUp.h"
#include "Vantrel/ExecApprovals/ExecApprovalsPromptPresenter.h"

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

    using namespace ExecHostPolicyDecision;
    Value outcome = ExecHostRequestEvaluator::evaluate(context, request.approvalDecision);
    if (std::holds_alternative<RequiresPrompt>(outcome)) {
        ExecApprovalDecision decision = ExecApprovalDecision::deny;
        if (m_deps.presenter) {
            const ExecApprovalDecision answer
                = co_await m_deps.presenter->prompt(ExecApprovalFollowUp::promptRequest(context, request));
            decision = answer;
        }
        if (decision == ExecApprovalDecision::allowAlways)
            ExecApprovalFollowUp::persistAllowlistEntry(decision, context);
        outcome = ExecHostRequestEvaluator::evaluate(context, decision);
    }
    if (const auto *deny = std::get_if<Deny>(&outcome))
        co_return ExecHostResponse::failure(deny->error);
    if (!std::holds_alternative<Allow>(outcome))
        co_return ExecHostResponse::failure({ QStringLiteral("UNAVAILABLE"),
            QStringLiteral("SYSTEM_RUN_DENIED: user denied"), QStringLiteral("user-denied") });

    ExecApprovalFollowUp::persistAllowlistEntry(request.approvalDecision, context);

    ExecApprovalFollowUp::recordAllowlistUses(context);

    const std::optional<ExecHostResponse> refusal = co_await ensureScreenRecordingAccess(request.needsScreenRecording);
    if (refusal)
        co_return *refusal;

    ExecHostResponse response = co_await runCommand(valid.command, request.cwd, context.env, request.timeoutMs);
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
    std::optional<double> timeout;
    if (timeoutMs)
        timeout = double(*timeoutMs) / 1000.0;
    ShellExecutor::Options options = m_deps.shell;
    options.exactEnvironment = true;
    const ShellExecutor::ShellResult result
        = co_await ShellExecutor::runDetailed(std::move(command), std::move(cwd), std::move(env), timeout, options);
    ExecHostRunResult payload;
    if (result.exitCode)
        payload.exitCode = *result.exitCode;
    payload.timedOut = result.timedOut;
    payload.success = result.success;
    payload.stdoutText = result.stdoutText;
    payload.stderrText = result.stderrText;
    payload.error = result.errorMessage;
    ExecHostResponse response;
    response.ok = true;
    response.payload = payload;
    co_return response;
}

} // namespace vantrel
