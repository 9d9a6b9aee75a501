#include "MediaDevicePermissionBackend.h"

#include <QAudioDevice>
#include <QCameraDevice>
#include <QDir>
#include <QFileInfo>
#include <QMediaDevices>

namespace vantrel {

MediaDevicePermissionBackend::MediaDevicePermissionBackend(Kind kind)
    : MediaDevicePermissionBackend(kind, System {})
{
}

MediaDevicePermissionBackend::MediaDevicePermissionBackend(Kind kind, System system)
    : m_kind(kind)
    , m_system(std::move(system))
{
    if (m_system.runtimeDir.isEmpty())
        m_system.runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!m_system.qtListsDevice) {
        // Qt keeps the device lists up to date from its own watchers; reading them is cheap
        // once its backend is loaded.
        m_system.qtListsDevice = [](Kind kind) {
            return kind == Kind::audioInput ? !QMediaDevices::audioInputs().isEmpty()
                                            : !QMediaDevices::videoInputs().isEmpty();
        };
    }
}

bool MediaDevicePermissionBackend::systemMayHaveDevice(Kind kind, const QString &deviceRoot, const QString &runtimeDir)
{
    if (kind == Kind::videoInput)
        return !QDir(deviceRoot).entryList({ QStringLiteral("video*") }, QDir::System | QDir::Files).isEmpty();
    // ALSA capture nodes end in "c" (pcmC0D0c); sound servers may offer more (Bluetooth, virtual).
    if (!QDir(deviceRoot + QStringLiteral("/snd"))
             .entryList({ QStringLiteral("pcmC*c") }, QDir::System | QDir::Files)
             .isEmpty())
        return true;
    if (runtimeDir.isEmpty())
        return false;
    return QFileInfo::exists(runtimeDir + QStringLiteral("/pulse/native"))
        || QFileInfo::exists(runtimeDir + QStringLiteral("/pipewire-0"));
}

QCoro::Task<bool> MediaDevicePermissionBackend::granted()
{
    if (!systemMayHaveDevice(m_kind, m_system.deviceRoot, m_system.runtimeDir))
        co_return false;
    co_return m_system.qtListsDevice(m_kind);
}

} // namespace vantrel
