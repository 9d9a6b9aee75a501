#include "AudioInputDeviceObserver.h"

#include "Vantrel/Platform/AudioInputDevices.h"
#include "VantrelKit/Lifetime/SharedInstance.h"

namespace vantrel::AudioInputDeviceObserver {

namespace {

// The list's (the app's where none is given) once its first listing has come back. Before that
// (and without a list) Qt's is read here: a capture is about to start, and an input that is
// there must not read as missing.
std::optional<AudioInputSnapshot> listed(AudioInputDevices *devices = nullptr)
{
    if (!devices)
        devices = SharedInstance<AudioInputDevices>::current();
    if (const auto snapshot = devices ? devices->snapshot() : std::nullopt)
        return snapshot;
    return AudioInputDevices::listSystem();
}

std::optional<QString> defaultIn(const std::optional<AudioInputSnapshot> &snapshot)
{
    if (!snapshot || !snapshot->defaultInput || snapshot->defaultInput->id.isEmpty())
        return std::nullopt;
    return snapshot->defaultInput->id;
}

QSet<QString> aliveIn(const std::optional<AudioInputSnapshot> &snapshot)
{
    QSet<QString> ids;
    if (!snapshot)
        return ids;
    for (const AudioInputDeviceInfo &device : snapshot->inputs) {
        if (device.maximumChannelCount > 0)
            ids.insert(device.id);
    }
    return ids;
}

} // namespace

std::optional<QString> defaultInputDeviceUID()
{
    return defaultIn(listed());
}

QSet<QString> aliveInputDeviceUIDs()
{
    return aliveIn(listed());
}

std::optional<QString> defaultInputDeviceUID(AudioInputDevices &list)
{
    return defaultIn(listed(&list));
}

QSet<QString> aliveInputDeviceUIDs(AudioInputDevices &list)
{
    return aliveIn(listed(&list));
}

QString summary(const QString &name, const QString &id)
{
    const auto orUnknown = [](const QString &s) { return s.isEmpty() ? QStringLiteral("unknown") : s; };
    return QStringLiteral("defaultInput=%1 (%2)").arg(orUnknown(name), orUnknown(id));
}

QString defaultInputDeviceSummary()
{
    const auto snapshot = listed();
    if (!snapshot || !snapshot->defaultInput)
        return QStringLiteral("defaultInput=unknown");
    return summary(snapshot->defaultInput->description, snapshot->defaultInput->id);
}

} // namespace vantrel::AudioInputDeviceObserver
