#pragma once
// The sound server's audio inputs, read over PulseAudio's client protocol (PipeWire's pulse
// server speaks it too), and a notice at each change the server announces: an input added,
// changed or removed, another default input. Qt Multimedia 6.4 keeps its own lists from the same
// server but tells of none of these changes, and takes the first input for the default one: the
// app's input list (AudioInputDevices) is read here instead, and read again on these notices only.
//
// The connection runs on libpulse's own thread (its threaded main loop), which sleeps until the
// server says something. It is made at the first question (start()), never starts a server of
// its own, and is made again when the server's socket comes back after the server went away.
// live() while connected; the object itself lives on the main thread, where changed() comes.

#include "Vantrel/Platform/AudioInputDevices.h"
#include "Vantrel/Platform/DeviceChangeNotices.h"

#include <memory>
#include <optional>

namespace vantrel {

class PathChangeWatch;

class PulseAudioInputs : public DeviceChangeNotices
{
    Q_OBJECT
public:
    explicit PulseAudioInputs(QObject *parent = nullptr);
    ~PulseAudioInputs() override;

    void start() override;

    // What reads the inputs; it may outlive this object (a listing under way on the media
    // device thread).
    class Reader
    {
    public:
        virtual ~Reader() = default;
        // The inputs and the default one as the server has them now; none without a server.
        // Waits for the server's answer: for the media device thread, never libpulse's.
        virtual std::optional<AudioInputSnapshot> list() = 0;
        // Whether the object is gone (a listing under way as it went has no one to answer).
        virtual bool closed() = 0;
    };
    std::shared_ptr<Reader> reader() const;

private:
    struct Core;
    void connectToServer();
    void onConnection(bool connected);

    std::shared_ptr<Core> m_core;
    std::unique_ptr<PathChangeWatch> m_socketWatch;
    bool m_started = false;
};

} // namespace vantrel
