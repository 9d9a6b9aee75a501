#pragma once
// The system's audio inputs as the speech features check them before a capture, from the app's
// AudioInputDevices list (Qt Multimedia's, PulseAudio/PipeWire or ALSA underneath, listed off
// the main thread). A device's unique identifier is its Qt device id. Main thread. Before the
// app's first list has come back (or without one) Qt's own list is read at once, as the
// capture that follows would start Qt's back end anyway.

#include <QSet>
#include <QString>

#include <optional>

namespace vantrel {
class AudioInputDevices;
}

namespace vantrel::AudioInputDeviceObserver {

// The id of the default input device; none when there is none.
std::optional<QString> defaultInputDeviceUID();
// The ids of the inputs the system lists now, each with at least one channel.
QSet<QString> aliveInputDeviceUIDs();
// The same from a list of the caller's own (one that runs without the app's).
std::optional<QString> defaultInputDeviceUID(AudioInputDevices &list);
QSet<QString> aliveInputDeviceUIDs(AudioInputDevices &list);
// "defaultInput=<name> (<id>)", or "defaultInput=unknown" without a default input.
QString defaultInputDeviceSummary();
// The summary's text for a device's name and id (empty parts read "unknown").
QString summary(const QString &name, const QString &id);

} // namespace vantrel::AudioInputDeviceObserver
