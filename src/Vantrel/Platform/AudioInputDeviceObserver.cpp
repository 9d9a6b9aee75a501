#include "AudioInputDeviceObserver.h"

#include "Vantrel/Platform/AudioInputDevices.h"
#include "VantrelKit/Lifetime/SharedInstance.h"

namespace vantrel::AudioInputDeviceObserver {

namespace {

// The app's list once its first listing has come back. Before that (and without the app's
// list) Qt's is read here: a capture is about to start, and an input that is there must not
// read as missing.
std::optional<AudioInputSnapshot> listed()
{
    auto *devices = SharedInstance<AudioInputDevices>::current();
    if (const auto snapshot = devices ? devices->snapshot() : std::nullopt)
        return snapshot;
    return AudioInputDevices::listSystem();
}

} // namespace

std::optional<QString> defaultInputDeviceUID()
{
    const auto snapshot = listed();
    if (!snapshot || !snapshot->defaultInput || snapshot->defaultInput->id.isEmpty())
        return std::nullopt;
    return snapshot->defaultInput->id;
}

QSet<QString> aliveInputDeviceUIDs()
{
    QSet<QString> ids;
    const auto snapshot = listed();
    if (!snapshot)
        return ids;
    for (const AudioInputDeviceInfo &device : snapshot->inputs) {
        if (device.maximumChannelCount > 0)
            ids.insert(device.id);
    }
    return ids;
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
