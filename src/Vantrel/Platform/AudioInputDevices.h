#pragma once
// The system's audio inputs, listed on the media device thread (MediaDeviceThread): the first
// question to Qt Multimedia starts its back end (an audio client that connects to PulseAudio
// or PipeWire), which can take many seconds on a busy machine, and later lists are cheap.
// Readers on the main thread get the last list at once and hear changed() when a newer one
// differs; none is listed before the first reader, and from then on the list is looked at
// again every `poll` (Qt's GStreamer back end keeps its list current without always saying so).
//
// Main thread. Before the first list has come back there is none (snapshot() is empty):
// readers that must answer at once treat it as no input yet and hear changed() when it comes.

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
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

class AudioInputDevices : public QObject
{
    Q_OBJECT
public:
    // Runs on the media device thread; it may only touch what is safe there.
    using Lister = std::function<AudioInputSnapshot()>;

    // `lister`: Qt Multimedia's lists when empty.
    explicit AudioInputDevices(
        Lister lister = {}, std::chrono::milliseconds poll = std::chrono::seconds(1), QObject *parent = nullptr);
    ~AudioInputDevices() override;
    // The app's, made on first use.
    static AudioInputDevices &shared();

    // The last list, none before the first has come back; the first call starts the listing.
    std::optional<AudioInputSnapshot> snapshot();
    // Lists again now (nothing when a listing is under way).
    void refresh();
    bool listing() const { return m_listing; }

    // Qt Multimedia's lists; for the device thread.
    static AudioInputSnapshot listSystem();

Q_SIGNALS:
    // A list came back that differs from the last one (the first one always does).
    void changed();

private:
    QCoro::Task<void> listOnce();

    Lister m_lister;
    QTimer m_poll;
    bool m_listing = false;
    std::optional<AudioInputSnapshot> m_last;
};

} // namespace vantrel
