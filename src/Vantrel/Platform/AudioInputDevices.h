#pragma once
// The system's audio inputs, listed on the media device thread (see ListedDevices): the sound
// server's own list, read over its client protocol and read again when it announces a change
// (PulseAudioInputs; PipeWire's pulse server answers the same way); Qt Multimedia's list where no
// sound server answers (Qt's audio client connects to PulseAudio or PipeWire when first asked).
//
// Main thread. Before the first list has come back there is none (snapshot() is empty):
// readers that must answer at once treat it as no input yet and hear changed() when it comes.

#include "Vantrel/Platform/ListedDevices.h"

#include <QList>
#include <QString>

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
    // `lister` and `notices`: the sound server's list and announcements (Qt Multimedia's list
    // without a server) when no lister is given; a given lister hears of changes from
    // `notices` only (none: it is read again at each question).
    explicit AudioInputDevices(Lister lister = {}, DeviceChangeNotices *notices = nullptr, QObject *parent = nullptr);
    ~AudioInputDevices() override;
    // The app's, made on first use.
    static AudioInputDevices &shared();

    // Qt Multimedia's lists; for the device thread.
    static AudioInputSnapshot listSystem();
};

} // namespace vantrel
