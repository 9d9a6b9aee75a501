#pragma once
// The decision core of command approvals: the evaluation record that gathers everything known
// about one request, the pipeline that builds it (used by the socket's executor and by the
// node runtime's "system.run"), the validation of a locally submitted request and the policy
// evaluation that turns a record and an optional user decision into refuse, ask or allow.

#include "Vantrel/ExecApprovals/ExecApprovalsFile.h"
#include "Vantrel/ExecApprovals/ExecCommandResolution.h"
#include "Vantrel/ExecApprovals/ExecHostRecords.h"

#include <QMap>
#include <QSet>

#include <QCoro/QCoroTask>

#include <variant>

namespace vantrel {

// Lower-case executable name -> the standardised paths where a skill's executable was found.
using ExecSkillTrustIndex = QMap<QString, QSet<QString>>;

// The skills' executables that auto-allow may admit (the skill bins cache; tests give their own).
class ExecSkillTrustSource
{
public:
    virtual ~ExecSkillTrustSource() = default;
    virtual QCoro::Task<ExecSkillTrustIndex> currentTrust(bool force) = 0;
};

struct ExecApprovalEvaluation
{
    QStringList command;
    QString displayCommand;
    std::optional<QString> agentId;
    ExecSecurity security = ExecSecurity::deny;
    ExecAsk ask = ExecAsk::onMiss;
    // The environment of the analysis and of a run that no person decided on (an allowlist
    // match, trusted skill executables): one map, so that what was checked is what runs.
    ExecEnvironment env;
    // The environment of a run that a person decided on, or that security "full" lets through:
    // the request's overrides but the blocked ones. The analysis holds for it too: PATH and HOME,
    // all that resolution reads, come from the overrides in neither.
    ExecEnvironment decidedEnv;
    // The variables the request asks for, as it gave them: what a person deciding is shown.
    std::optional<ExecEnvironment> envOverrides;
    // The request's override keys that `decidedEnv` leaves out.
    QStringList refusedOverrides;
    std::optional<ExecCommandResolution> resolution;
    QList<ExecCommandResolution> allowlistResolutions;
    QList<ExecAllowlistEntry> allowlistMatches;
    bool allowlistSatisfied = false;
    std::optional<ExecAllowlistEntry> allowlistMatch;
    bool skillAllow = false;
};

struct ExecHostValidatedRequest
{
    QStringList command;
    QString displayCommand;
};

namespace ExecHostPolicyDecision {
struct Deny
{
    ExecHostError error;
};
struct Allow
{
    bool approvedByAsk = false;
};
struct RequiresPrompt
{
};
using Value = std::variant<Deny, Allow, RequiresPrompt>;
} // namespace ExecHostPolicyDecision

namespace ExecHostRequestEvaluator {
std::variant<ExecHostValidatedRequest, ExecHostError> validateRequest(const ExecHostRequest &request);
ExecHostPolicyDecision::Value evaluate(
    const ExecApprovalEvaluation &context, const std::optional<ExecApprovalDecision> &approvalDecision);
} // namespace ExecHostRequestEvaluator

namespace ExecApprovalEvaluationPipeline {

struct Inputs
{
    QStringList command;
    std::optional<QString> rawCommand;
    std::optional<QString> cwd;
    std::optional<ExecEnvironment> envOverrides;
    std::optional<QString> agentId;
};

// Steps after the policy read, pure: for tests and benchmarks with a policy in hand.
ExecApprovalEvaluation assemble(const Inputs &inputs, const ExecApprovalsResolved &policy,
    const std::optional<ExecSkillTrustIndex> &trust, const std::optional<ExecEnvironment> &inherited = std::nullopt);
// Whether every resolution is a trusted skill executable at exactly its resolved path.
bool skillTrustCovers(const ExecSkillTrustIndex &trust, const QList<ExecCommandResolution> &resolutions);
// The environment an allowed run gets: `decidedEnv` when a person decided (in the dialog or
// beforehand, as the request carries it) or security is "full", else `env`.
const ExecEnvironment &runEnvironment(
    const ExecApprovalEvaluation &context, const ExecHostPolicyDecision::Allow &allowed);
// The whole pipeline: reads (and ensures) the approvals file, asks the trust source only when
// auto-allow is on and something was resolved.
QCoro::Task<ExecApprovalEvaluation> build(Inputs inputs, ExecSkillTrustSource *trust);

} // namespace ExecApprovalEvaluationPipeline

} // namespace vantrel
