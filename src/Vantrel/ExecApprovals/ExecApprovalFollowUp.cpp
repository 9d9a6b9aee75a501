#include "Vantrel/ExecApprovals/ExecApprovalFollowUp.h"

#include "Vantrel/ExecApprovals/ExecApprovalsPromptPresenter.h"
#include "Vantrel/ExecApprovals/ExecApprovalsStore.h"
#include "Vantrel/ExecApprovals/ExecShellGrammar.h"
#include "Vantrel/ExecApprovals/ExecShellWrapper.h"
#include "Vantrel/ExecApprovals/HostEnvSanitizer.h"
#include "Vantrel/Support/FileNotices.h"
#include "VantrelKit/Logging/Logger.h"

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
    prompt.env = context.envOverrides;
    if (context.envOverrides)
        prompt.envLeftOut = context.refusedOverrides;
    return prompt;
}

QStringList leftOutVariables(const ExecApprovalPromptRequest &request)
{
    QStringList keys;
    if (!request.env)
        return keys;
    const QStringList refused = request.envLeftOut
        ? *request.envLeftOut
        : HostEnvSanitizer::refusedOverrideKeys(request.env, runsAsShellText(request.command));
    for (auto it = request.env->cbegin(); it != request.env->cend(); ++it) {
        // A blank name reaches no child at all.
        const QString key = ExecApprovalHelpers::trimmed(it.key());
        if (key.isEmpty() || refused.contains(key))
            keys.append(it.key());
    }
    return keys;
}

std::optional<QStringList> literalCommandWords(const QString &commandLine)
{
    const std::optional<QList<ExecShellGrammar::SimpleCommand>> commands = ExecShellGrammar::parse(commandLine);
    if (!commands || commands->size() != 1 || !commands->first().redirections.isEmpty())
        return std::nullopt;
    QStringList words;
    for (const ExecShellGrammar::Word &word : commands->first().words) {
        if (!word.verbatim())
            return std::nullopt;
        words.append(word.value);
    }
    if (words.isEmpty())
        return std::nullopt;
    return words;
}

bool runsAsShellText(const QString &commandLine)
{
    const std::optional<QStringList> words = literalCommandWords(commandLine);
    return !words || ExecShellWrapperParser::extract(*words, commandLine, 0).isWrapper;
}

QCoro::Task<ExecHostPolicyDecision::Value> decide(ExecApprovalEvaluation context,
    std::optional<ExecApprovalDecision> decision, ExecApprovalsPromptPresenter *presenter, ExecHostRequest request)
{
    using namespace ExecHostPolicyDecision;
    Value outcome = ExecHostRequestEvaluator::evaluate(context, decision);
    if (!std::holds_alternative<RequiresPrompt>(outcome))
        co_return outcome;
    ExecApprovalDecision answer = ExecApprovalDecision::deny;
    if (presenter) {
        const ExecApprovalDecision chosen = co_await presenter->prompt(promptRequest(context, request));
        answer = chosen;
    }
    if (answer == ExecApprovalDecision::allowAlways)
        persistAllowlistEntry(answer, context);
    // With a decision the policy never asks again.
    outcome = ExecHostRequestEvaluator::evaluate(context, answer);
    co_return outcome;
}

void persistAllowlistEntry(const std::optional<ExecApprovalDecision> &decision, const ExecApprovalEvaluation &context)
{
    if (decision != ExecApprovalDecision::allowAlways || context.security != ExecSecurity::allowlist)
        return;
    QSet<QString> handled;
    QStringList notKept;
    QString notSaved;
    for (const ExecCommandResolution &resolution : context.allowlistResolutions) {
        const QString candidate = resolution.resolvedPath.value_or(resolution.rawExecutable);
        if (candidate.isEmpty() || handled.contains(candidate))
            continue;
        handled.insert(candidate);
        const QString pattern = ExecApprovalHelpers::trimmed(candidate);
        if (pattern.isEmpty() || !ExecApprovalHelpers::containsPathComponent(pattern))
            continue;
        QString error;
        ExecApprovalsStore::addAllowlistEntry(context.agentId, pattern, &error);
        if (!error.isEmpty()) {
            notKept << pattern;
            notSaved = error;
        }
    }
    // The run goes ahead as the user approved it; what they asked to be remembered was not.
    if (!notKept.isEmpty())
        FileNotices::tellNotSaved({ QStringLiteral("always-allow"), QStringLiteral("\u201CAlways Allow\u201D not kept"),
                                      QStringLiteral("The command is allowed this time, but Vantrel could not save "
                                                     "the rule for %1")
                                          .arg(notKept.join(QStringLiteral(", "))),
                                      QStringLiteral("You will be asked again next time.") },
            ExecApprovalsStore::fileURL(), notSaved);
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

ExecEnvironment runEnvironment(const ExecApprovalEvaluation &context, const ExecHostPolicyDecision::Allow &allowed)
{
    const ExecEnvironment &env = ExecApprovalEvaluationPipeline::runEnvironment(context, allowed);
    if (&env == &context.decidedEnv && !context.refusedOverrides.isEmpty()) {
        static const Logger logger = Logger::make(QStringLiteral("exec-approvals.run"));
        logger.warning(QStringLiteral("exec run leaves out blocked environment overrides"),
            { { QStringLiteral("command"), context.displayCommand },
                { QStringLiteral("keys"), context.refusedOverrides.join(QLatin1Char(',')) } });
    }
    return env;
}

QCoro::Task<ExecHostRunResult> runCommand(QStringList command, std::optional<QString> cwd, ExecEnvironment env,
    std::optional<qint64> timeoutMs, ShellExecutor::Options options)
{
    std::optional<double> timeout;
    if (timeoutMs && *timeoutMs > 0)
        timeout = double(*timeoutMs) / 1000.0;
    options.exactEnvironment = true;
    const ShellExecutor::ShellResult result
        = co_await ShellExecutor::runDetailed(std::move(command), std::move(cwd), std::move(env), timeout, options);
    ExecHostRunResult record;
    if (result.exitCode)
        record.exitCode = *result.exitCode;
    record.timedOut = result.timedOut;
    record.success = result.success;
    record.stdoutText = result.stdoutText;
    record.stderrText = result.stderrText;
    record.error = result.errorMessage;
    co_return record;
}

} // namespace vantrel::ExecApprovalFollowUp
