#include "Vantrel/ExecApprovals/ExecApprovalFollowUp.h"

#include "Vantrel/ExecApprovals/ExecApprovalsStore.h"

#include <QSet>

namespace vantrel::ExecApprovalFollowUp {

ExecApprovalPromptRequest promptRequest(const ExecApprovalEvaluation &context, const ExecHostRequest &request)
{
    ExecApprovalPromptRequest prompt;
    prompt.command = context.displayCommand;
    prompt.cwd = request.cwd;
    prompt.host = QStringLiteral("node");
    prompt.security = ExecPolicyCodec::raw(context.security);
    prompt.ask = ExecPolicyCodec::raw(context.ask);
    prompt.agentId = context.agentId;
    if (context.resolution)
        prompt.resolvedPath = context.resolution->resolvedPath;
    prompt.sessionKey = request.sessionKey;
    return prompt;
}

void persistAllowlistEntry(const std::optional<ExecApprovalDecision> &decision, const ExecApprovalEvaluation &context)
{
    if (decision != ExecApprovalDecision::allowAlways || context.security != ExecSecurity::allowlist)
        return;
    QSet<QString> handled;
    for (const ExecCommandResolution &resolution : context.allowlistResolutions) {
        const QString candidate = resolution.resolvedPath.value_or(resolution.rawExecutable);
        if (candidate.isEmpty() || handled.contains(candidate))
            continue;
        handled.insert(candidate);
        const QString pattern = ExecApprovalHelpers::trimmed(candidate);
        if (pattern.isEmpty() || !ExecApprovalHelpers::containsPathComponent(pattern))
            continue;
        ExecApprovalsStore::addAllowlistEntry(context.agentId, pattern);
    }
}

void recordAllowlistUses(const ExecApprovalEvaluation &context)
{
    if (!context.allowlistSatisfied || context.security != ExecSecurity::allowlist)
        return;
    QSet<QString> stamped;
    for (qsizetype i = 0; i < context.allowlistMatches.size(); ++i) {
        const ExecAllowlistEntry &match = context.allowlistMatches.at(i);
        if (stamped.contains(match.pattern))
            continue;
        stamped.insert(match.pattern);
        const std::optional<QString> resolvedPath
            = i < context.allowlistResolutions.size() ? context.allowlistResolutions.at(i).resolvedPath : std::nullopt;
        ExecApprovalsStore::recordAllowlistUse(context.agentId, match.pattern, context.displayCommand, resolvedPath);
    }
}

} // namespace vantrel::ExecApprovalFollowUp
