#pragma once
// Carries out one signed run request from the approvals socket: validates it, builds the
// evaluation from the approvals file, asks the user when the policy wants it, keeps the
// allowlist up to date, checks the screen-recording permission when needed and runs the
// command (argument vector, no shell) with exactly the sanitised environment. Never fails:
// every refusal is an answer with `ok` false.

#include "Vantrel/ExecApprovals/ExecApprovalEvaluation.h"
#include "Vantrel/Gateway/ShellExecutor.h"

#include <functional>

namespace vantrel {

class ExecApprovalsPromptPresenter;

class ExecHostExecutor
{
public:
    struct Dependencies
    {
        ExecApprovalsPromptPresenter *presenter = nullptr; // none: every prompt is "deny"
        ExecSkillTrustSource *skillTrust = nullptr;
        // Whether the screen-recording permission is granted; none counts as not granted.
        std::function<QCoro::Task<bool>()> screenRecordingGranted;
        ShellExecutor::Options shell;
    };

    explicit ExecHostExecutor(Dependencies dependencies);

    QCoro::Task<ExecHostResponse> handle(ExecHostRequest request);

private:
    QCoro::Task<std::optional<ExecHostResponse>> ensureScreenRecordingAccess(std::optional<bool> needed);
    QCoro::Task<ExecHostResponse> runCommand(
        QStringList command, std::optional<QString> cwd, ExecEnvironment env, std::optional<qint64> timeoutMs);

    Dependencies m_deps;
};

} // namespace vantrel
