// "system.run": checks, the approval decision, running and the exec events. The evaluation,
// the request validator, the policy decision with its dialog (the one the approvals socket
// takes too), the allowlist bookkeeping and the run with its result record are the exec
// approvals' own; this file fixes how the node asks them and what it answers and reports.

#include "Vantrel/ExecApprovals/ExecApprovalFollowUp.h"
#include "Vantrel/ExecApprovals/ExecSystemRunCommandValidator.h"
#include "Vantrel/NodeMode/MacNodeRuntime.h"
#include "Vantrel/NodeMode/MacNodeSystemRecords.h"

#include <QJsonDocument>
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
    // The decision the request carried, when it was spelled exactly; it may add to the allowlist.
    std::optional<ExecApprovalDecision> requestDecision;
    std::optional<BridgeInvokeResponse> denial;
    // Without a denial: whether a person decided, which chooses the run's environment.
    ExecHostPolicyDecision::Allow allowed;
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
    const QString decisionText = params.approvalDecision.value_or(QString()).trimmed();
    ExecApprovalOutcome outcome;
    // Compared exactly: another spelling is no decision.
    if (decisionText == QLatin1String("allow-once"))
        outcome.requestDecision = ExecApprovalDecision::allowOnce;
    else if (decisionText == QLatin1String("allow-always"))
        outcome.requestDecision = ExecApprovalDecision::allowAlways;
    else if (decisionText == QLatin1String("deny"))
        outcome.requestDecision = ExecApprovalDecision::deny;
    // The request's approved flag approves this run as a decision made beforehand would, without
    // adding anything to the allowlist.
    std::optional<ExecApprovalDecision> decision = outcome.requestDecision;
    if (!decision && params.approved == true)
        decision = ExecApprovalDecision::allowOnce;

    ExecHostRequest prompted;
    prompted.cwd = params.cwd;
    prompted.sessionKey = context.sessionKey;
    const ExecHostPolicyDecision::Value decided
        = co_await ExecApprovalFollowUp::decide(e, decision, m_deps.presenter, prompted);
    if (const auto *deny = std::get_if<ExecHostPolicyDecision::Deny>(&decided)) {
        co_await emitDenied(context, deny->error.reason.value_or(QString()));
        const VantrelNodeErrorCode code = deny->error.code == QLatin1String("INVALID_REQUEST")
            ? VantrelNodeErrorCode::invalidRequest
            : VantrelNodeErrorCode::unavailable;
        outcome.denial = failure(request.id, code, deny->error.message);
        co_return outcome;
    }
    outcome.allowed = std::get<ExecHostPolicyDecision::Allow>(decided);
    // A run the policy alone would have asked about or refused, let through by the request itself.
    if (decision && !std::holds_alternative<ExecHostPolicyDecision::Allow>(ExecHostRequestEvaluator::evaluate(e, {})))
        m_logger.info(QStringLiteral("system.run approved by the request"),
            { { QStringLiteral("runId"), context.runId }, { QStringLiteral("command"), e.displayCommand },
                { QStringLiteral("decision"), outcome.requestDecision ? decisionText : QStringLiteral("approved") } });
    co_return outcome;
}

QCoro::Task<BridgeInvokeResponse> MacNodeRuntime::executeSystemRun(
    BridgeInvokeRequest request, VantrelSystemRunParams params, ExecRunContext context, ExecApprovalOutcome outcome)
{
    const ExecApprovalEvaluation &e = context.evaluation;
    ExecApprovalFollowUp::persistAllowlistEntry(outcome.requestDecision, e);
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

    co_await emitExecEvent(
        QStringLiteral("exec.started"), eventPayload(context.sessionKey, context.runId, e.displayCommand));

    const ExecEnvironment env = ExecApprovalFollowUp::runEnvironment(e, outcome.allowed);
    const RunPayload result
        = co_await ExecApprovalFollowUp::runCommand(params.command, params.cwd, env, params.timeoutMs, m_deps.shell);

    QStringList parts;
    for (const QString &part : { result.stdoutText, result.stderrText, result.error.value_or(QString()) }) {
        if (!part.isEmpty())
            parts.append(part);
    }
    ExecEventPayload finished = eventPayload(context.sessionKey, context.runId, e.displayCommand);
    finished.exitCode = result.exitCode;
    finished.timedOut = result.timedOut;
    finished.success = result.success;
    finished.output = ExecEventPayload::truncateOutput(parts.join(QLatin1Char('\n')), eventOutputLimit);
    co_await emitExecEvent(QStringLiteral("exec.finished"), finished);

    co_return success(request.id, QString::fromUtf8(QJsonDocument(result.toJson()).toJson(QJsonDocument::Compact)));
}

} // namespace vantrel
