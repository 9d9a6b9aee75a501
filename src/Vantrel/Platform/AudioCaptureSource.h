#pragma once
// Microphone audio for the speech recognizer: 16 kHz mono signed 16-bit little-endian samples
// from the default input device, handed over in buffers as they arrive.

#include <QByteArray>
#include <QObject>
#include <QString>

namespace vantrel {

class AudioCaptureSource : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The device's own format, which the source converts from.
    struct DeviceFormat
    {
        double sampleRate = 0;
        int channelCount = 0;
    };

    // The format of the device the next start() opens; zeros when there is none.
    virtual DeviceFormat deviceFormat() const = 0;
    // Opens the default input device and starts delivering audio. On failure returns false and
    // sets `error` to a readable reason.
    virtual bool start(QString *error) = 0;
    // Stops delivering; no buffer arrives after it returns.
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;

Q_SIGNALS:
    // 16 kHz mono Int16 samples.
    void audioAvailable(const QByteArray &pcm);
    // The device stopped by itself (removed, failed); no more buffers come.
    void interrupted(const QString &reason);
};

} // namespace vantrel
