#include "Vantrel/Platform/AudioInputDevices.h"

#include "Vantrel/Platform/PulseAudioInputs.h"
#include "VantrelKit/Lifetime/SharedInstance.h"

#include <QAudioDevice>
#include <QMediaDevices>

namespace vantrel {

namespace {

AudioInputDeviceInfo infoOf(const QAudioDevice &device)
{
    return { QString::fromUtf8(device.id()), device.description(), device.maximumChannelCount() };
}

} // namespace

AudioInputDevices::AudioInputDevices(Lister lister, DeviceChangeNotices *notices, QObject *parent)
    : ListedDevices(QStringLiteral("Audio inputs: list"), parent)
{
    if (!lister) {
        auto *server = new PulseAudioInputs(this);
        lister = [reader = server->reader()] {
            if (std::optional<AudioInputSnapshot> listed = reader->list())
                return *listed;
            // Gone meanwhile: nobody reads this answer, and Qt's back end is not started for it.
            if (reader->closed())
                return AudioInputSnapshot();
            return listSystem();
        };
        notices = server;
    }
    use(std::move(lister), notices);
}

AudioInputDevices::~AudioInputDevices() = default;

AudioInputDevices &AudioInputDevices::shared()
{
    return SharedInstance<AudioInputDevices>::get();
}

AudioInputSnapshot AudioInputDevices::listSystem()
{
    AudioInputSnapshot snapshot;
    const QAudioDevice preferred = QMediaDevices::defaultAudioInput();
    if (!preferred.isNull())
        snapshot.defaultInput = infoOf(preferred);
    const auto inputs = QMediaDevices::audioInputs();
    for (const QAudioDevice &device : inputs) {
        if (!device.isNull())
            snapshot.inputs.append(infoOf(device));
    }
    return snapshot;
}

} // namespace vantrel
