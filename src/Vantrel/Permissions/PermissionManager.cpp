#include "PermissionManager.h"

#include "AppleScriptPermission.h"

#include "Vantrel/Platform/UserDefaults.h"
#include "Vantrel/Shell/SystemSettingsURLSupport.h"
#include "VantrelKit/Lifetime/SharedInstance.h"

namespace vantrel {

namespace {

// Accessibility, screen recording and speech recognition have no page that grants them.
bool opensSettingsWhenRefused(Capability capability)
{
    switch (capability) {
    case Capability::notifications:
    case Capability::microphone:
    case Capability::camera:
    case Capability::location:
        return true;
    case Capability::appleScript:
    case Capability::accessibility:
    case Capability::screenRecording:
    case Capability::speechRecognition:
        return false;
    }
    return false;
}

} // namespace

PermissionManager::Dependencies PermissionManager::live()
{
    return { PermissionBackends::live(), UserDefaults::standard(), &PermissionManager::openSystemSettings };
}

void PermissionManager::openSystemSettings(Capability capability)
{
    if (const auto destination = SystemSettingsURLSupport::destination(capability))
        SystemSettingsURLSupport::open(*destination);
}

PermissionManager::PermissionManager(Dependencies dependencies)
    : m_deps(std::move(dependencies))
{
}

PermissionManager::~PermissionManager()
{
    m_lifetime.cancel();
    for (const auto &[capability, backend] : m_deps.backends.byCapability) {
        if (backend)
            backend->cancelPending();
    }
}

PermissionManager &PermissionManager::shared()
{
    return SharedInstance<PermissionManager>::get();
}

QCoro::Task<bool> PermissionManager::backendGranted(Capability capability)
{
    const std::shared_ptr<PermissionBackend> backend = m_deps.backends.get(capability);
    if (!backend)
        co_return false;
    const bool granted = co_await backend->granted();
    co_return granted;
}

QCoro::Task<PermissionStatusMap> PermissionManager::status(QList<Capability> capabilities)
{
    const CancellationToken lifetime = m_lifetime;
    PermissionStatusMap out;
    for (const Capability capability : std::as_const(capabilities)) {
        if (capability == Capability::appleScript) {
            out[capability] = m_deps.defaults && AppleScriptPermission::remembered(*m_deps.defaults);
            continue;
        }
        const bool granted = co_await backendGranted(capability);
        if (lifetime.isCancelled())
            co_return out;
        out[capability] = granted;
    }
    co_return out;
}

std::optional<PermissionStatusMap> PermissionManager::knownStatus(const QList<Capability> &capabilities) const
{
    PermissionStatusMap out;
    for (const Capability capability : capabilities) {
        if (capability == Capability::appleScript) {
            out[capability] = m_deps.defaults && AppleScriptPermission::remembered(*m_deps.defaults);
            continue;
        }
        const std::shared_ptr<PermissionBackend> backend = m_deps.backends.get(capability);
        if (!backend) {
            out[capability] = false;
            continue;
        }
        const std::optional<bool> known = backend->knownAnswer();
        if (!known)
            return std::nullopt;
        out[capability] = *known;
    }
    return out;
}

QCoro::Task<bool> PermissionManager::ensureAppleScript(bool interactive)
{
    if (!m_deps.defaults)
        co_return false;
    if (!interactive)
        co_return AppleScriptPermission::remembered(*m_deps.defaults);
    const std::shared_ptr<PermissionBackend> test = m_deps.backends.get(Capability::appleScript);
    const std::shared_ptr<UserDefaults> defaults = m_deps.defaults;
    if (!test) {
        defaults->setBool(AppleScriptPermission::grantedKey, false);
        co_return false;
    }
    const CancellationToken lifetime = m_lifetime;
    bool passed = co_await AppleScriptPermission::checkNow(*test, *defaults);
    if (!passed && !lifetime.isCancelled())
        passed = co_await AppleScriptPermission::checkNow(*test, *defaults);
    if (lifetime.isCancelled())
        co_return AppleScriptPermission::remembered(*defaults);
    if (!passed && m_deps.openSettings)
        m_deps.openSettings(Capability::appleScript);
    co_return AppleScriptPermission::remembered(*defaults);
}

QCoro::Task<PermissionStatusMap> PermissionManager::ensure(QList<Capability> capabilities, bool interactive)
{
    const CancellationToken lifetime = m_lifetime;
    PermissionStatusMap out;
    for (const Capability capability : std::as_const(capabilities)) {
        if (capability == Capability::appleScript) {
            const bool granted = co_await ensureAppleScript(interactive);
            if (lifetime.isCancelled())
                co_return out;
            out[capability] = granted;
            continue;
        }
        // Nothing to ask the user for here: a fresh reading is the answer. Where the desktop
        // has a settings page that can change it, an interactive request opens it.
        const bool granted = co_await backendGranted(capability);
        if (lifetime.isCancelled())
            co_return out;
        out[capability] = granted;
        if (!granted && interactive && opensSettingsWhenRefused(capability) && m_deps.openSettings)
            m_deps.openSettings(capability);
    }
    co_return out;
}

QCoro::Task<bool> PermissionManager::ensureVoiceWakePermissions(bool interactive)
{
    QList<Capability> voice; // microphone first (docs/coroutines.md, rule 2)
    voice.append(Capability::microphone);
    voice.append(Capability::speechRecognition);
    const PermissionStatusMap result = co_await ensure(voice, interactive);
    co_return isGranted(result, Capability::microphone) && isGranted(result, Capability::speechRecognition);
}

} // namespace vantrel
