#pragma once
// The approvals file's defaults as the application state mirrors them, and the store that
// reads and writes them (the exec-approvals subsystem implements it).

#include <QString>

#include <optional>

namespace vantrel {

enum class ExecApprovalQuickMode { deny, ask, allow };

struct ExecApprovalsDefaults
{
    std::optional<QString> security; // "deny", "allowlist", "full"
    std::optional<QString> ask; // "off", "onMiss", "always"
    std::optional<QString> askFallback; // a security level
    std::optional<bool> autoAllowSkills;
};

class ExecApprovalsDefaultsStore
{
public:
    virtual ~ExecApprovalsDefaultsStore() = default;
    // The file's defaults with missing values filled in (deny, onMiss, deny, false).
    virtual ExecApprovalsDefaults resolveDefaults() = 0;
    // The file's defaults record as stored (ensuring the file exists), none when it has none.
    virtual std::optional<ExecApprovalsDefaults> storedDefaults() = 0;
    virtual void saveDefaults(const ExecApprovalsDefaults &defaults) = 0;
};

} // namespace vantrel
