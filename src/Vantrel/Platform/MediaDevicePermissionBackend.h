#pragma once
// Microphone and camera: granted while Qt Multimedia lists a device of the kind (audio inputs
// come from PulseAudio or PipeWire, cameras from the video device nodes).
//
// Asking Qt Multimedia loads its media backend (several megabytes), and the node asks for every
// permission when it connects. So the system is looked at first: with no sound capture node, no
// sound server socket (for audio) and no video node (for cameras) there can be no device, and
// the answer is no without loading anything.

#include "PermissionBackend.h"

#include <QString>

#include <functional>

namespace vantrel {

class MediaDevicePermissionBackend final : public PermissionBackend
{
public:
    enum class Kind { audioInput, videoInput };
    struct System
    {
        // Where device nodes live ("/dev").
        QString deviceRoot = QStringLiteral("/dev");
        // The user's runtime folder (sound server sockets); XDG_RUNTIME_DIR when empty.
        QString runtimeDir;
        // Whether Qt Multimedia lists a device of the kind; the real lists when empty.
        std::function<bool(Kind)> qtListsDevice;
    };

    explicit MediaDevicePermissionBackend(Kind kind);
    MediaDevicePermissionBackend(Kind kind, System system);
    QCoro::Task<bool> granted() override;

    // Whether the system may have a device of the kind (a capture node or a sound server).
    static bool systemMayHaveDevice(Kind kind, const QString &deviceRoot, const QString &runtimeDir);

private:
    Kind m_kind;
    System m_system;
};

} // namespace vantrel
