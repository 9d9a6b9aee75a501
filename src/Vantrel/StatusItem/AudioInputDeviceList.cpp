#include "Vantrel/StatusItem/AudioInputDeviceList.h"

#include "Vantrel/Platform/AudioInputDevices.h"
#include "VantrelKit/Lifetime/SharedInstance.h"

#include <algorithm>

namespace vantrel {

AudioInputDeviceList::AudioInputDeviceList(AudioInputDevices *source, QObject *parent)
    : QObject(parent)
    , m_source(source)
{
}

AudioInputDeviceList::~AudioInputDeviceList() = default;

AudioInputDevices &AudioInputDeviceList::watch() const
{
    if (!m_source) {
        m_source = SharedInstance<AudioInputDevices>::current();
        if (!m_source) {
            m_own = std::make_unique<AudioInputDevices>();
            m_source = m_own.get();
        }
    }
    if (!m_watching) {
        m_watching = true;
        auto *self = const_cast<AudioInputDeviceList *>(this);
        // A list that differs: inputs came or went, or the default one changed.
        connect(m_source, &AudioInputDevices::changed, self, &AudioInputDeviceList::devicesChanged);
    }
    return *m_source;
}

QList<AudioInputDevice> AudioInputDeviceList::sortedByName(QList<AudioInputDevice> devices)
{
    std::stable_sort(devices.begin(), devices.end(), [](const AudioInputDevice &a, const AudioInputDevice &b) {
        return QString::localeAwareCompare(a.name.toCaseFolded(), b.name.toCaseFolded()) < 0;
    });
    return devices;
}

QList<AudioInputDevice> AudioInputDeviceList::connectedMicrophones() const
{
    QList<AudioInputDevice> devices;
    const auto snapshot = watch().snapshot();
    if (snapshot) {
        for (const AudioInputDeviceInfo &device : snapshot->inputs)
            devices.append({ device.id, device.description });
    }
    return sortedByName(std::move(devices));
}

QSet<QString> AudioInputDeviceList::aliveInputDeviceUIDs() const
{
    QSet<QString> ids;
    const auto snapshot = watch().snapshot();
    if (snapshot) {
        for (const AudioInputDeviceInfo &device : snapshot->inputs)
            ids.insert(device.id);
    }
    return ids;
}

} // namespace vantrel
