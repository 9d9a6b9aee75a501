#include "Vantrel/ExecApprovals/ExecApprovalEvaluation.h"

#include "Vantrel/ExecApprovals/ExecAllowlistMatcher.h"
#include "Vantrel/ExecApprovals/ExecShellWrapper.h"
#include "Vantrel/ExecApprovals/ExecSystemRunCommandValidator.h"
#include "Vantrel/ExecApprovals/HostEnvSanitizer.h"

#include <QDir>
#include <QFileInfo>

namespace vantrel {

using ExecApprovalHelpers::trimmed;

namespace ExecHostRequestEvaluator {

std::variant<ExecHostValidatedRequest, ExecHostError> validateRequest(const ExecHostRequest &request)
{
    QStringList command;
    command.reserve(request.command.size());
    for (const QString &arg : request.command)
        command.append(trimmed(arg));
    if (command.isEmpty())
        return ExecHostError { QStringLiteral("INVALID_REQUEST"), QStringLiteral("command required"),
            QStringLiteral("invalid") };
    const auto result = ExecSystemRunCommandValidator::validate(command, request.rawCommand, request.cwd, request.env);
    if (const auto *invalid = std::get_if<ExecSystemRunCommandValidator::Invalid>(&result))
        return ExecHostError { QStringLiteral("INVALID_REQUEST"), invalid->message, QStringLiteral("invalid") };
    return ExecHostValidatedRequest { command, std::get<ExecSystemRunCommandValidator::Ok>(result).displayCommand };
}

ExecHostPolicyDecision::Value evaluate(
    const ExecApprovalEvaluation &context, const std::optional<ExecApprovalDecision> &decision)
{
    using namespace ExecHostPolicyDecision;
    if (context.security == ExecSecurity::deny)
        return Deny { { QStringLiteral("UNAVAILABLE"), QStringLiteral("SYSTEM_RUN_DISABLED: security=deny"),
            QStringLiteral("security=deny") } };
    if (decision == ExecApprovalDecision::deny)
        return Deny { { QStringLiteral("UNAVAILABLE"), QStringLiteral("SYSTEM_RUN_DENIED: user denied"),
            QStringLiteral("user-denied") } };
    if (context.ask == ExecAsk::always && !decision)
        return RequiresPrompt {};
    if (context.security == ExecSecurity::full)
        return Allow { decision.has_value() };
    if (context.security == ExecSecurity::allowlist && context.ask == ExecAsk::onMiss && !decision
        && !context.allowlistMatch && !context.skillAllow)
        return RequiresPrompt {};
    if (context.security == ExecSecurity::allowlist && !decision && !context.allowlistSatisfied && !context.skillAllow)
        return Deny { { QStringLiteral("UNAVAILABLE"), QStringLiteral("SYSTEM_RUN_DENIED: allowlist miss"),
            QStringLiteral("allowlist-miss") } };
    return Allow { decision.has_value() };
}

} // namespace ExecHostRequestEvaluator

namespace ExecApprovalEvaluationPipeline {

bool skillTrustCovers(const ExecSkillTrustIndex &trust, const QList<ExecCommandResolution> &resolutions)
{
    if (trust.isEmpty() || resolutions.isEmpty())
        return false;
    for (const ExecCommandResolution &resolution : resolutions) {
        const QString name = trimmed(resolution.executableName).toLower();
        const QString path = trimmed(resolution.resolvedPath.value_or(QString()));
        if (name.isEmpty() || path.isEmpty())
            return false;
        const auto it = trust.constFind(name);
        if (it == trust.cend() || !it->contains(QDir::cleanPath(path)))
            return false;
    }
    return true;
}

ExecApprovalEvaluation assemble(const Inputs &inputs, const ExecApprovalsResolved &policy,
    const std::optional<ExecSkillTrustIndex> &trust, const std::optional<ExecEnvironment> &inherited)
{
    ExecApprovalEvaluation e;
    e.command = inputs.command;
    e.agentId = ExecApprovalHelpers::nonBlank(inputs.agentId);
    e.security = policy.agent.security;
    e.ask = policy.agent.ask;
    const std::optional<QString> raw = ExecApprovalHelpers::nonBlank(inputs.rawCommand);
    const bool wrapper = ExecShellWrapperParser::extract(inputs.command, raw, 0).isWrapper;
    // Read once: both environments start from the same inherited one.
    const ExecEnvironment base = inherited ? *inherited : HostEnvSanitizer::processEnvironment();
    e.env = HostEnvSanitizer::sanitizeUnattended(inputs.envOverrides, wrapper, base);
    e.decidedEnv = HostEnvSanitizer::sanitize(inputs.envOverrides, wrapper, base);
    e.envOverrides = inputs.envOverrides;
    e.refusedOverrides = HostEnvSanitizer::refusedOverrideKeys(inputs.envOverrides, wrapper);
    e.displayCommand = raw ? *raw : ExecCommandFormatter::displayString(inputs.command);
    e.allowlistResolutions
        = ExecCommandResolution::resolveForAllowlist(inputs.command, inputs.rawCommand, inputs.cwd, e.env);
    if (!e.allowlistResolutions.isEmpty())
        e.resolution = e.allowlistResolutions.first();
    if (e.security == ExecSecurity::allowlist) {
        e.allowlistMatches = ExecAllowlistMatcher::matchAll(policy.allowlist, e.allowlistResolutions);
        e.allowlistSatisfied
            = !e.allowlistResolutions.isEmpty() && e.allowlistMatches.size() == e.allowlistResolutions.size();
    }
    if (e.allowlistSatisfied)
        e.allowlistMatch = e.allowlistMatches.first();
    e.skillAllow = policy.agent.autoAllowSkills && trust && skillTrustCovers(*trust, e.allowlistResolutions);
    return e;
}

const ExecEnvironment &runEnvironment(
    const ExecApprovalEvaluation &context, const ExecHostPolicyDecision::Allow &allowed)
{
    // The accepted names alone are the price of running unasked; a person's decision, or a
    // policy that runs everything, covers what the request asks for.
    if (allowed.approvedByAsk || context.security == ExecSecurity::full)
        return context.decidedEnv;
    return context.env;
}

} // namespace ExecApprovalEvaluationPipeline

} // namespace vantrel
