#pragma once
// Microphone and camera: granted while Qt Multimedia lists a device of the kind (audio inputs
// come from PulseAudio or PipeWire, cameras from the video device nodes).
//
// Asking Qt Multimedia loads its media backend (several megabytes), and the node asks for every
// permission when it connects. So the system is looked at first: with no sound capture node, no
// sound server socket (for audio) and no video node (for cameras) there can be no device, and
// the answer is no without loading anything.
//
// Made with `remember`, the answer is kept until a device may have come or gone: a node
// appears or goes under the device folder, a sound server's socket comes or goes, or the app's
// list of the kind (AudioInputDevices, VideoInputDevices: listed off the main thread) changes.
// Until that list's first answer is in, what the system has stands. The node registration loop
// asks about once a second.

#include "PermissionBackend.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vantrel {

class PathChangeWatch;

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
        // Whether Qt Multimedia lists a device of the kind; the app's last lists when empty.
        std::function<bool(Kind)> qtListsDevice;
        // Calls the function it is given whenever Qt's list of the kind may have changed, from
        // the first time the list was asked; the app's lists' changed() when empty.
        std::function<void(Kind, std::function<void()>)> watchQtList;
    };

    explicit MediaDevicePermissionBackend(Kind kind, bool remember = false);
    MediaDevicePermissionBackend(Kind kind, System system, bool remember = false);
    ~MediaDevicePermissionBackend() override;
    QCoro::Task<bool> granted() override;
    std::optional<bool> knownAnswer() const override;

    // The paths whose changes may change the answer of a kind.
    static QStringList watchedPaths(Kind kind, const QString &deviceRoot, const QString &runtimeDir);

    // Whether the system may have a device of the kind (a capture node or a sound server).
    static bool systemMayHaveDevice(Kind kind, const QString &deviceRoot, const QString &runtimeDir);

private:
    bool check();

    Kind m_kind;
    System m_system;
    std::unique_ptr<PathChangeWatch> m_watch;
    bool m_watchingQtList = false;
    std::optional<bool> m_answer;
    quint64 m_answeredAt = 0;
};

} // namespace vantrel
