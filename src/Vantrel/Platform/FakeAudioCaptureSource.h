#pragma once
// An audio source for tests of the features built on one: no device exists in a test run, so
// the test decides the format, whether start() succeeds, and which buffers arrive.

#include "AudioCaptureSource.h"

namespace vantrel {

class FakeAudioCaptureSource final : public AudioCaptureSource
{
    Q_OBJECT
public:
    using AudioCaptureSource::AudioCaptureSource;

    DeviceFormat format { 48000.0, 1 };
    QString startError; // start() fails with it when set
    bool running = false;
    int starts = 0;
    int stops = 0;

    DeviceFormat deviceFormat() const override { return format; }
    bool start(QString *error) override
    {
        ++starts;
        if (!startError.isEmpty()) {
            if (error)
                *error = startError;
            return false;
        }
        running = true;
        return true;
    }
    void stop() override
    {
        ++stops;
        running = false;
    }
    bool isRunning() const override { return running; }

    void deliver(const QByteArray &pcm)
    {
        if (running)
            Q_EMIT audioAvailable(pcm);
    }
    void fail(const QString &reason)
    {
        running = false;
        Q_EMIT interrupted(reason);
    }
};

} // namespace vantrel
