#include "MediaDevicePermissionBackend.h"

#include <QAudioDevice>
#include <QCameraDevice>
#include <QMediaDevices>

namespace vantrel {

QCoro::Task<bool> MediaDevicePermissionBackend::granted()
{
    // Qt keeps the device lists up to date from its own watchers; reading them is cheap.
    if (m_kind == Kind::audioInput)
        co_return !QMediaDevices::audioInputs().isEmpty();
    co_return !QMediaDevices::videoInputs().isEmpty();
}

} // namespace vantrel
