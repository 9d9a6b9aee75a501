#pragma once
// Microphone and camera: granted while Qt Multimedia lists a device of the kind (audio inputs
// come from PulseAudio or PipeWire, cameras from the video device nodes).

#include "PermissionBackend.h"

namespace vantrel {

class MediaDevicePermissionBackend final : public PermissionBackend
{
public:
    enum class Kind { audioInput, videoInput };
    explicit MediaDevicePermissionBackend(Kind kind)
        : m_kind(kind)
    {
    }
    QCoro::Task<bool> granted() override;

private:
    Kind m_kind;
};

} // namespace vantrel
