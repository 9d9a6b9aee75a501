#pragma once
// Which desktop permissions the app holds, and "make sure it holds these".
//
// Each capability is answered by its backend (Platform/PermissionBackend.h). Nothing here can
// prompt: the desktop has no per-app consent, so ensure() re-checks, and the automation test
// runs (twice before the automation settings page opens). An interactive ensure() that finds
// notifications, microphone, camera or location refused opens the desktop's settings page
// for it; accessibility, screen recording and speech recognition have none that grants them.
//
// status() never prompts, opens nothing and never runs the automation test: automation reads
// as the remembered outcome of the last test. Capabilities are handled one after another in
// list order; a capability named twice is asked twice and the later answer stands.
//
// Main thread; the backends' waits never block it. When the manager goes, the checks under
// way end: each answers what it has so far, and the rest read as not granted.

#include "PermissionStatus.h"

#include "Vantrel/Platform/PermissionBackend.h"
#include "VantrelKit/Async/CancellationToken.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <functional>
#include <memory>
#include <optional>

namespace vantrel {

class UserDefaults;

class PermissionManager
{
public:
    struct Dependencies
    {
        PermissionBackends backends;
        std::shared_ptr<UserDefaults> defaults;
        // Opens the desktop's settings page of a capability.
        std::function<void(Capability)> openSettings;
    };
    // The real backends, the standard settings and the desktop's settings pages.
    static Dependencies live();
    static void openSystemSettings(Capability capability);

    explicit PermissionManager(Dependencies dependencies);
    ~PermissionManager();
    PermissionManager(const PermissionManager &) = delete;
    PermissionManager &operator=(const PermissionManager &) = delete;
    static PermissionManager &shared();

    QCoro::Task<PermissionStatusMap> status(QList<Capability> capabilities);
    // What status() would answer, from the answers the backends keep, without asking anything;
    // nothing when some backend would have to ask.
    std::optional<PermissionStatusMap> knownStatus(const QList<Capability> &capabilities) const;
    QCoro::Task<PermissionStatusMap> ensure(QList<Capability> capabilities, bool interactive);
    // Microphone first, then speech recognition; true only when both are granted.
    QCoro::Task<bool> ensureVoiceWakePermissions(bool interactive);

    const Dependencies &dependencies() const { return m_deps; }

private:
    QCoro::Task<bool> ensureAppleScript(bool interactive);
    QCoro::Task<bool> backendGranted(Capability capability);

    Dependencies m_deps;
    // Cancelled as the manager goes; a check resuming after that touches nothing of it.
    CancellationToken m_lifetime;
};

} // namespace vantrel
