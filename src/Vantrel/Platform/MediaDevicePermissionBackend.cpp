#include "MediaDevicePermissionBackend.h"

#include "AudioInputDevices.h"
#include "PathChangeWatch.h"
#include "VantrelKit/Lifetime/SharedInstance.h"
#include "VideoInputDevices.h"

#include <QDir>
#include <QFileInfo>

namespace vantrel {

namespace {

template<typename Devices> bool listsAnInput()
{
    Devices *devices = SharedInstance<Devices>::current();
    const auto snapshot = devices ? devices->snapshot() : std::nullopt;
    return !snapshot || !snapshot->inputs.isEmpty();
}

} // namespace

MediaDevicePermissionBackend::MediaDevicePermissionBackend(Kind kind, bool remember)
    : MediaDevicePermissionBackend(kind, System {}, remember)
{
}

MediaDevicePermissionBackend::MediaDevicePermissionBackend(Kind kind, System system, bool remember)
    : m_kind(kind)
    , m_system(std::move(system))
{
    if (m_system.runtimeDir.isEmpty())
        m_system.runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!m_system.qtListsDevice) {
        // Inputs are listed off the main thread; until the first list is in, what the system
        // has (checked before this) stands, and the list's arrival counts as a change.
        m_system.qtListsDevice = [](Kind kind) {
            return kind == Kind::videoInput ? listsAnInput<VideoInputDevices>() : listsAnInput<AudioInputDevices>();
        };
    }
    if (!m_system.watchQtList) {
        m_system.watchQtList = [this](Kind kind, std::function<void()> changed) {
            // Lives with the watch.
            DeviceListNotifier *inputs = kind == Kind::audioInput
                ? static_cast<DeviceListNotifier *>(SharedInstance<AudioInputDevices>::current())
                : SharedInstance<VideoInputDevices>::current();
            if (inputs)
                QObject::connect(inputs, &DeviceListNotifier::changed, m_watch.get(), changed);
        };
    }
    if (remember)
        m_watch = std::make_unique<PathChangeWatch>(watchedPaths(m_kind, m_system.deviceRoot, m_system.runtimeDir));
}

MediaDevicePermissionBackend::~MediaDevicePermissionBackend() = default;

QStringList MediaDevicePermissionBackend::watchedPaths(Kind kind, const QString &deviceRoot, const QString &runtimeDir)
{
    if (kind == Kind::videoInput)
        return { deviceRoot };
    QStringList paths { deviceRoot + QStringLiteral("/snd") };
    if (!runtimeDir.isEmpty())
        paths << runtimeDir + QStringLiteral("/pulse/native") << runtimeDir + QStringLiteral("/pipewire-0");
    return paths;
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

bool MediaDevicePermissionBackend::check()
{
    if (!systemMayHaveDevice(m_kind, m_system.deviceRoot, m_system.runtimeDir))
        return false;
    if (m_watch && !m_watchingQtList) {
        // Qt's list is looked at from now on: its changes count too (a Bluetooth headset
        // reaches it through the sound server, with no device node of its own).
        m_watchingQtList = true;
        PathChangeWatch *watch = m_watch.get();
        m_system.watchQtList(m_kind, [watch] { watch->markChanged(); });
    }
    return m_system.qtListsDevice(m_kind);
}

std::optional<bool> MediaDevicePermissionBackend::knownAnswer() const
{
    if (m_watch && m_answer && m_answeredAt == m_watch->generation())
        return m_answer;
    return std::nullopt;
}

QCoro::Task<bool> MediaDevicePermissionBackend::granted()
{
    if (m_watch && m_answer && m_answeredAt == m_watch->generation()) {
        const bool kept = *m_answer; // a copy: co_return moves from what it names
        co_return kept;
    }
    const quint64 askedAt = m_watch ? m_watch->generation() : 0;
    const bool answer = check();
    if (m_watch && m_watch->isReliable()) {
        m_answer = answer;
        m_answeredAt = askedAt;
    }
    co_return answer;
}

} // namespace vantrel
