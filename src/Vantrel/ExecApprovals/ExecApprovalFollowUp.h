#pragma once
// What each road that runs a command after an approval evaluation (the approvals socket's
// executor and the node's "system.run") does around it in the same way: the decision through
// the one policy evaluation with the prompt it shows the user, the allowlist entries that
// allow-always adds, the uses it stamps and the run with its result record.

#include "Vantrel/ExecApprovals/ExecApprovalEvaluation.h"
#include "Vantrel/Gateway/ShellExecutor.h"

#include <optional>

namespace vantrel {
class ExecApprovalsPromptPresenter;
}

namespace vantrel::ExecApprovalFollowUp {

// The policy's outcome for a request that carries `decision` (none: the request decided
// nothing): refused or allowed, never a prompt. Where the policy asks, the user answers
// through `presenter` (none answers "deny") about `request`'s working folder and session, an
// allow-always answer stores its patterns at once, and the policy decides again with the answer.
QCoro::Task<ExecHostPolicyDecision::Value> decide(ExecApprovalEvaluation context,
    std::optional<ExecApprovalDecision> decision, ExecApprovalsPromptPresenter *presenter, ExecHostRequest request);

// What the dialog shows about a run that `context` evaluated: its command, context and the
// variables it asks for with those the run leaves out, all from the evaluation, so that no road
// shows less than was judged; `request` gives the working folder and the session.
ExecApprovalPromptRequest promptRequest(const ExecApprovalEvaluation &context, const ExecHostRequest &request);
// The keys of `request.env` the run will not get: those the evaluation found when this app runs
// the command, else those the host's environment rules (HostEnvSanitizer, the one rule the run
// applies) refuse for a command a person decided on, run through a shell or not as
// runsAsShellText says of its line. Keys as the request wrote them.
QStringList leftOutVariables(const ExecApprovalPromptRequest &request);
// The words of a command known only by its line (the gateway's requests, the socket's prompt
// requests) when the line is one simple command whose words reach the program exactly as
// written: it parses (ExecShellGrammar) into a single command without redirections, and no
// word holds an expansion, a pattern or a tilde. Nothing otherwise.
std::optional<QStringList> literalCommandWords(const QString &commandLine);
// Whether a command known only by its line runs as shell text: a shell wrapper's words
// (ExecShellWrapperParser), or a line that is not one literal simple command, which only a
// shell can run.
bool runsAsShellText(const QString &commandLine);
// Allow-always under the allowlist security stores one path pattern per distinct executable.
void persistAllowlistEntry(const std::optional<ExecApprovalDecision> &decision, const ExecApprovalEvaluation &context);
// Stamps the last use of every matched allowlist entry (once per pattern) when the allowlist
// is satisfied.
void recordAllowlistUses(const ExecApprovalEvaluation &context);

// The environment of an allowed run, as the evaluation chooses it for who decided. Overrides a
// person's decision leaves out (the blocked names) are logged by name: the run's result
// record has no place for them.
ExecEnvironment runEnvironment(const ExecApprovalEvaluation &context, const ExecHostPolicyDecision::Allow &allowed);

// Runs an allowed command (argument vector, no shell) with exactly `env` and a limit of `timeoutMs` when that is
// positive, and answers its result record.
QCoro::Task<ExecHostRunResult> runCommand(QStringList command, std::optional<QString> cwd, ExecEnvironment env,
    std::optional<qint64> timeoutMs, ShellExecutor::Options options);

} // namespace vantrel::ExecApprovalFollowUp
