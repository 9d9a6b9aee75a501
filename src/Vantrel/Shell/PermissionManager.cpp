#include "Vantrel/Shell/PermissionManager.h"

#include "VantrelKit/Lifetime/SharedInstance.h"

#include <QPointer>

namespace vantrel {

PermissionManager::PermissionManager(Backends backends, QObject *parent)
    : QObject(parent)
    , m_backends(std::move(backends))
{
}

PermissionManager::Backends PermissionManager::linuxBackends()
{
    Backends backends;
    backends.emplace(SystemSettingsURLSupport::Capability::screenRecording, PermissionBackend::screenRecording());
    backends.emplace(SystemSettingsURLSupport::Capability::notifications, PermissionBackend::notifications());
    backends.emplace(SystemSettingsURLSupport::Capability::microphone, PermissionBackend::microphone());
    backends.emplace(SystemSettingsURLSupport::Capability::camera, PermissionBackend::camera());
    backends.emplace(SystemSettingsURLSupport::Capability::location, PermissionBackend::location());
    for (SystemSettingsURLSupport::Capability other :
        { SystemSettingsURLSupport::Capability::appleScript, SystemSettingsURLSupport::Capability::accessibility,
            SystemSettingsURLSupport::Capability::speechRecognition })
        backends.emplace(other, PermissionBackend::never());
    return backends;
}

PermissionManager &PermissionManager::shared()
{
    return SharedInstance<PermissionManager>::get();
}

QCoro::Task<std::map<SystemSettingsURLSupport::Capability, bool>> PermissionManager::status(
    QList<SystemSettingsURLSupport::Capability> capabilities)
{
    QPointer<PermissionManager> self(this);
    std::map<SystemSettingsURLSupport::Capability, bool> result;
    for (SystemSettingsURLSupport::Capability capability : capabilities) {
        if (!self)
            break;
        const auto it = m_backends.find(capability);
        bool granted = false;
        if (it != m_backends.end() && it->second) {
            const bool answer = co_await it->second->isGranted();
            granted = answer;
        }
        result[capability] = granted;
    }
    co_return result;
}

} // namespace vantrel
