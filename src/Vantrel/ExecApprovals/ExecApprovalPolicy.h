#pragma once
// The vocabulary of command-execution approval: how much an agent may run (ExecSecurity), when
// the user is asked (ExecAsk), what was answered (ExecApprovalDecision), the application's
// three-position quick mode, why an allowlist pattern is refused, and the fully resolved policy.
//
// Every enumeration is coded by its raw string exactly as the approvals file and the socket
// carry it ("on-miss", "allow-always"); decoding is exact (no case folding, no aliases).
// Nothing in this folder links Qt Widgets: the node runtime builds on it.

#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <variant>

namespace vantrel {

enum class ExecSecurity { deny, allowlist, full };
enum class ExecAsk { off, onMiss, always };
enum class ExecApprovalDecision { allowOnce, allowAlways, deny };
enum class ExecApprovalQuickMode { deny, ask, allow };
enum class ExecAllowlistPatternValidationReason { empty, missingPathComponent };

namespace ExecPolicyCodec {
QString raw(ExecSecurity value);
QString raw(ExecAsk value);
QString raw(ExecApprovalDecision value);
QString raw(ExecApprovalQuickMode value);
QString raw(ExecAllowlistPatternValidationReason value);
std::optional<ExecSecurity> security(const QString &raw);
std::optional<ExecAsk> ask(const QString &raw);
std::optional<ExecApprovalDecision> decision(const QString &raw);
std::optional<ExecApprovalQuickMode> quickMode(const QString &raw);
// The labels of the settings pickers.
QString title(ExecSecurity value);
QString title(ExecAsk value);
inline constexpr ExecSecurity allSecurities[] = { ExecSecurity::deny, ExecSecurity::allowlist, ExecSecurity::full };
inline constexpr ExecAsk allAsks[] = { ExecAsk::off, ExecAsk::onMiss, ExecAsk::always };
} // namespace ExecPolicyCodec

// The approvals file's defaults (and an agent's policy fields): each may be unset.
struct ExecApprovalsDefaults
{
    std::optional<ExecSecurity> security;
    std::optional<ExecAsk> ask;
    std::optional<ExecSecurity> askFallback;
    std::optional<bool> autoAllowSkills;
    bool operator==(const ExecApprovalsDefaults &) const = default;
};

// Every field set: agent, then wildcard agent, then file defaults, then these built-ins.
struct ExecApprovalsResolvedDefaults
{
    ExecSecurity security = ExecSecurity::deny;
    ExecAsk ask = ExecAsk::onMiss;
    ExecSecurity askFallback = ExecSecurity::deny;
    bool autoAllowSkills = false;
    bool operator==(const ExecApprovalsResolvedDefaults &) const = default;
};

struct ExecAllowlistRejectedEntry
{
    QUuid id;
    QString pattern;
    ExecAllowlistPatternValidationReason reason = ExecAllowlistPatternValidationReason::empty;
    bool operator==(const ExecAllowlistRejectedEntry &) const = default;
};

namespace ExecQuickModes {
// The security and ask that a quick mode writes.
ExecSecurity security(ExecApprovalQuickMode mode);
ExecAsk ask(ExecApprovalQuickMode mode);
// The quick mode of a policy: decided by the security alone.
ExecApprovalQuickMode fromSecurity(ExecSecurity security);
} // namespace ExecQuickModes

namespace ExecApprovalHelpers {
// The one trimming rule of this subsystem: Unicode white space and line breaks at both ends
// (NEL, U+2028 and U+2029 included).
QString trimmed(const QString &text);
// Trimmed, or nothing when nothing is left.
std::optional<QString> nonBlank(const std::optional<QString> &text);
// "/", "~" or a backslash anywhere.
bool containsPathComponent(const QString &text);
// The trimmed pattern, or why it is refused (empty first, then a missing path component).
std::variant<QString, ExecAllowlistPatternValidationReason> validateAllowlistPattern(const QString &pattern);
// The settings' message for a refused pattern.
QString validationMessage(ExecAllowlistPatternValidationReason reason);
// The user's home folder expansion of a leading "~" ("~", "~/x", "~user/x").
QString expandTilde(const QString &word);
} // namespace ExecApprovalHelpers

} // namespace vantrel
