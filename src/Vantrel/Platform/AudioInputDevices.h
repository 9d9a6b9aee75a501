#pragma once
// The system's audio inputs, listed on the media device thread (see ListedDevices): Qt
// Multimedia's audio client connects to PulseAudio or PipeWire when first asked.
//
// Main thread. Before the first list has come back there is none (snapshot() is empty):
// readers that must answer at once treat it as no input yet and hear changed() when it comes.

#include "Vantrel/Platform/ListedDevices.h"

#include <QList>
#include <QString>

#include <chrono>
#include <optional>

namespace vantrel {

struct AudioInputDeviceInfo
{
    QString id;
    QString description;
    int maximumChannelCount = 0;
    bool operator==(const AudioInputDeviceInfo &) const = default;
};

struct AudioInputSnapshot
{
    std::optional<AudioInputDeviceInfo> defaultInput;
    QList<AudioInputDeviceInfo> inputs;
    bool operator==(const AudioInputSnapshot &) const = default;
};

class AudioInputDevices : public ListedDevices<AudioInputSnapshot>
{
public:
    // `lister`: Qt Multimedia's lists when empty.
    explicit AudioInputDevices(
        Lister lister = {}, std::chrono::milliseconds poll = std::chrono::seconds(1), QObject *parent = nullptr);
    ~AudioInputDevices() override;
    // The app's, made on first use.
    static AudioInputDevices &shared();

    // Qt Multimedia's lists; for the device thread.
    static AudioInputSnapshot listSystem();
};

} // namespace vantrel
