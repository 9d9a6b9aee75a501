// "system.run": checks, the approval decision, running and the exec events. The evaluation,
// the request validator, the dialog, the allowlist bookkeeping and the runner are the exec
// approvals' own; this file fixes the order the node consults them in and its answers.

#include "Vantrel/ExecApprovals/ExecApprovalFollowUp.h"
#include "Vantrel/ExecApprovals/ExecApprovalsPromptPresenter.h"
#include "Vantrel/ExecApprovals/ExecSystemRunCommandValidator.h"
#include "Vantrel/NodeMode/MacNodeRuntime.h"
#include "Vantrel/NodeMode/MacNodeSystemRecords.h"

#include <QUuid>

namespace vantrel {

struct MacNodeRuntime::ExecRunContext
{
    ExecApprovalEvaluation evaluation;
    QString sessionKey;
    QString runId;
};

struct MacNodeRuntime::ExecApprovalOutcome
{
    bool askApproved = false;
    bool addToAllowlist = false;
    // Approved by the request itself (its flag or a decision made beforehand), not the user.
    bool approvedByRequest = false;
    std::optional<QString> decisionText;
    std::optional<BridgeInvokeResponse> denial;
};

namespace {

const int eventOutputLimit = 20000;

ExecEventPayload eventPayload(const QString &sessionKey, const QString &runId, const QString &command)
{
    ExecEventPayload payload;
    payload.sessionKey = sessionKey;
    payload.runId = runId;
    payload.host = QStringLiteral("node");
    payload.command = command;
    return payload;
}

} // namespace

QCoro::Task<void> MacNodeRuntime::emitDenied(const ExecRunContext &context, const QString &reason)
{
    ExecEventPayload payload = eventPayload(context.sessionKey, context.runId, context.evaluation.displayCommand);
    payload.reason = reason;
    co_await emitExecEvent(QStringLiteral("exec.denied"), payload);
}

QCoro::Task<BridgeInvokeResponse> MacNodeRuntime::handleSystemRun(BridgeInvokeRequest request)
{
    const auto params = decodeParams<VantrelSystemRunParams>(request.paramsJSON);
    if (params.command.isEmpty())
        co_return failure(
            request.id, VantrelNodeErrorCode::invalidRequest, QStringLiteral("INVALID_REQUEST: command required"));
    // The shown command line must tell the same story as the argument vector that runs.
    const auto validated = ExecSystemRunCommandValidator::validate(params.command, params.rawCommand, params.cwd,
        params.env ? std::optional(ExecEnvironment(*params.env)) : std::nullopt);
    if (const auto *invalid = std::get_if<ExecSystemRunCommandValidator::Invalid>(&validated))
        co_return failure(request.id, VantrelNodeErrorCode::invalidRequest, invalid->message);
    const QString displayLine = std::get<ExecSystemRunCommandValidator::Ok>(validated).displayCommand;

    ExecRunContext context;
    const QString sessionKey = params.sessionKey.value_or(QString()).trimmed();
    context.sessionKey = sessionKey.isEmpty() ? m_mainSessionKey : sessionKey;
    context.runId = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();

    ExecApprovalEvaluationPipeline::Inputs inputs;
    inputs.command = params.command;
    inputs.rawCommand = displayLine;
    inputs.cwd = params.cwd;
    if (params.env)
        inputs.envOverrides = ExecEnvironment(*params.env);
    inputs.agentId = params.agentId;
    ExecApprovalEvaluation evaluation = co_await ExecApprovalEvaluationPipeline::build(inputs, m_deps.skillTrust);
    context.evaluation = std::move(evaluation);

    if (context.evaluation.security == ExecSecurity::deny) {
        co_await emitDenied(context, QStringLiteral("security=deny"));
        co_return failure(
            request.id, VantrelNodeErrorCode::unavailable, QStringLiteral("SYSTEM_RUN_DISABLED: security=deny"));
    }
    ExecApprovalOutcome outcome = co_await resolveSystemRunApproval(request, params, context);
    if (outcome.denial)
        co_return *outcome.denial;
    BridgeInvokeResponse response = co_await executeSystemRun(request, params, context, outcome);
    co_return response;
}

QCoro::Task<MacNodeRuntime::ExecApprovalOutcome> MacNodeRuntime::resolveSystemRunApproval(
    BridgeInvokeRequest request, VantrelSystemRunParams params, ExecRunContext context)
{
    const ExecApprovalEvaluation &e = context.evaluation;
    const bool asks = e.ask == ExecAsk::always
        || (e.ask == ExecAsk::onMiss && e.security == ExecSecurity::allowlist && !e.allowlistMatch && !e.skillAllow);
    const QString decisionText = params.approvalDecision.value_or(QString()).trimmed();
    // Compared exactly: another spelling is no decision.
    std::optional<ExecApprovalDecision> decision;
    if (decisionText == QLatin1String("allow-once"))
        decision = ExecApprovalDecision::allowOnce;
    else if (decisionText == QLatin1String("allow-always"))
        decision = ExecApprovalDecision::allowAlways;
    else if (decisionText == QLatin1String("deny"))
        decision = ExecApprovalDecision::deny;

    ExecApprovalOutcome outcome;
    if (decision == ExecApprovalDecision::deny) {
        co_await emitDenied(context, QStringLiteral("user-denied"));
        outcome.denial
            = failure(request.id, VantrelNodeErrorCode::unavailable, QStringLiteral("SYSTEM_RUN_DENIED: user denied"));
        co_return outcome;
    }
    outcome.askApproved = decision.has_value() || params.approved == true;
    outcome.addToAllowlist = decision == ExecApprovalDecision::allowAlways;
    outcome.approvedByRequest = outcome.askApproved;
    if (decision)
        outcome.decisionText = decisionText;
    else if (params.approved == true)
        outcome.decisionText = QStringLiteral("approved");

    if (asks && !outcome.askApproved) {
        ExecApprovalDecision answer = ExecApprovalDecision::deny;
        if (m_deps.presenter) {
            ExecHostRequest prompted;
            prompted.cwd = params.cwd;
            prompted.sessionKey = context.sessionKey;
            const ExecApprovalDecision chosen
                = co_await m_deps.presenter->prompt(ExecApprovalFollowUp::promptRequest(e, prompted));
            answer = chosen;
        }
        if (answer == ExecApprovalDecision::deny) {
            co_await emitDenied(context, QStringLiteral("user-denied"));
            outcome.denial = failure(
                request.id, VantrelNodeErrorCode::unavailable, QStringLiteral("SYSTEM_RUN_DENIED: user denied"));
            co_return outcome;
        }
        outcome.askApproved = true;
        outcome.addToAllowlist = answer == ExecApprovalDecision::allowAlways;
    }
    co_return outcome;
}

QCoro::Task<BridgeInvokeResponse> MacNodeRuntime::executeSystemRun(
    BridgeInvokeRequest request, VantrelSystemRunParams params, ExecRunContext context, ExecApprovalOutcome outcome)
{
    const ExecApprovalEvaluation &e = context.evaluation;
    if (outcome.addToAllowlist)
        ExecApprovalFollowUp::persistAllowlistEntry(ExecApprovalDecision::allowAlways, e);

    const bool policyAdmits = e.skillAllow || e.security != ExecSecurity::allowlist || e.allowlistSatisfied;
    if (!policyAdmits && !outcome.askApproved) {
        co_await emitDenied(context, QStringLiteral("allowlist-miss"));
        co_return failure(
            request.id, VantrelNodeErrorCode::unavailable, QStringLiteral("SYSTEM_RUN_DENIED: allowlist miss"));
    }
    ExecApprovalFollowUp::recordAllowlistUses(e);

    if (params.needsScreenRecording == true) {
        bool granted = false;
        if (m_deps.screenRecordingGranted) {
            const bool answer = co_await m_deps.screenRecordingGranted();
            granted = answer;
        }
        if (!granted) {
            co_await emitDenied(context, QStringLiteral("permission:screenRecording"));
            co_return failure(
                request.id, VantrelNodeErrorCode::unavailable, QStringLiteral("PERMISSION_MISSING: screenRecording"));
        }
    }

    // A run the policy would have asked about or refused, let through by the request itself.
    const bool policyAsks = e.ask == ExecAsk::always
        || (e.ask == ExecAsk::onMiss && e.security == ExecSecurity::allowlist && !e.allowlistMatch && !e.skillAllow);
    if (outcome.approvedByRequest && (policyAsks || !policyAdmits))
        m_logger.info(QStringLiteral("system.run approved by the request"),
            { { QStringLiteral("runId"), context.runId }, { QStringLiteral("command"), e.displayCommand },
                { QStringLiteral("decision"), outcome.decisionText.value_or(QString()) } });

    std::optional<double> timeout;
    if (params.timeoutMs && *params.timeoutMs > 0)
        timeout = double(*params.timeoutMs) / 1000.0;

    co_await emitExecEvent(
        QStringLiteral("exec.started"), eventPayload(context.sessionKey, context.runId, e.displayCommand));

    ShellExecutor::Options options = m_deps.shell;
    // The child's environment is exactly the sanitised one.
    options.exactEnvironment = true;
    const ShellExecutor::ShellResult result
        = co_await ShellExecutor::runDetailed(params.command, params.cwd, e.env, timeout, options);

    QStringList parts;
    for (const QString &part : { result.stdoutText, result.stderrText, result.errorMessage.value_or(QString()) }) {
        if (!part.isEmpty())
            parts.append(part);
    }
    ExecEventPayload finished = eventPayload(context.sessionKey, context.runId, e.displayCommand);
    if (result.exitCode)
        finished.exitCode = *result.exitCode;
    finished.timedOut = result.timedOut;
    finished.success = result.success;
    finished.output = ExecEventPayload::truncateOutput(parts.join(QLatin1Char('\n')), eventOutputLimit);
    co_await emitExecEvent(QStringLiteral("exec.finished"), finished);

    RunPayload payload;
    if (result.exitCode)
        payload.exitCode = *result.exitCode;
    payload.timedOut = result.timedOut;
    payload.success = result.success;
    payload.stdoutText = result.stdoutText;
    payload.stderrText = result.stderrText;
    payload.error = result.errorMessage;
    co_return success(request.id, encodePayload(payload));
}

} // namespace vantrel
