#pragma once
// What the desktop lets the app do, one backend per permission.
//
// Linux has no per-app privacy consent: each backend answers "granted" from the facility the
// permission stands for (a device is present, a service answers on the session bus, the X
// display is open, ...). Answers are awaited and never block the main thread; none of them
// prompts. Tests use FakePermissionBackend where the real facility is not the subject.

#include "VantrelIPC/Capability.h"

#include <QCoro/QCoroTask>

#include <map>
#include <memory>
#include <optional>

namespace vantrel {

class PermissionBackend
{
public:
    virtual ~PermissionBackend() = default;
    // Whether the facility is there and usable right now. Never prompts, never fails.
    virtual QCoro::Task<bool> granted() = 0;
    // What granted() would answer now without asking anything, when the backend keeps an
    // answer that is still good; nothing when only asking can tell.
    virtual std::optional<bool> knownAnswer() const { return std::nullopt; }
    // Ends a check under way that waits on a time limit of its own, as not granted. The owner
    // calls it as it goes, so that no check is left waiting on past it.
    virtual void cancelPending() { }
};

struct PermissionBackends
{
    std::map<Capability, std::shared_ptr<PermissionBackend>> byCapability;

    // The backend of a capability; nothing for one that has none (it reads as not granted).
    std::shared_ptr<PermissionBackend> get(Capability capability) const;

    // The real facilities of this machine.
    static PermissionBackends live();
};

} // namespace vantrel
