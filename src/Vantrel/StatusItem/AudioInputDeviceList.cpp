#include "Vantrel/StatusItem/AudioInputDeviceList.h"

#include <QAudioDevice>
#include <QMediaDevices>

#include <algorithm>

namespace vantrel {

AudioInputDeviceList::AudioInputDeviceList(QObject *parent)
    : QObject(parent)
{
}

AudioInputDeviceList::~AudioInputDeviceList() = default;

void AudioInputDeviceList::watch() const
{
    if (m_devices)
        return;
    auto *self = const_cast<AudioInputDeviceList *>(this);
    m_devices = new QMediaDevices(self);
    // audioInputsChanged also fires when the default input changes.
    connect(m_devices, &QMediaDevices::audioInputsChanged, self, &AudioInputDeviceList::devicesChanged);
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
    watch();
    QList<AudioInputDevice> devices;
    for (const QAudioDevice &device : QMediaDevices::audioInputs())
        devices.append({ QString::fromUtf8(device.id()), device.description() });
    return sortedByName(std::move(devices));
}

QSet<QString> AudioInputDeviceList::aliveInputDeviceUIDs() const
{
    watch();
    QSet<QString> ids;
    for (const QAudioDevice &device : QMediaDevices::audioInputs())
        ids.insert(QString::fromUtf8(device.id()));
    return ids;
}

} // namespace vantrel
