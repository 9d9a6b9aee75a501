#pragma once
// The real audio capture: QAudioSource on the system's default input device, asking for
// 16 kHz mono Int16 and converting when the device offers another format. Buffers are read on
// the thread the source lives on and handed over as they are; nothing else happens there.

#include "AudioCaptureSource.h"
#include "PcmConverter.h"

#include <QAudioDevice>

#include <memory>

class QAudioSource;
class QIODevice;

namespace vantrel {

class QtAudioCaptureSource final : public AudioCaptureSource
{
    Q_OBJECT
public:
    explicit QtAudioCaptureSource(QObject *parent = nullptr);
    ~QtAudioCaptureSource() override;

    DeviceFormat deviceFormat() const override;
    bool start(QString *error) override;
    void stop() override;
    bool isRunning() const override;

    // The format asked of a device: 16 kHz mono Int16 when it supports it, else its preferred one.
    static QAudioFormat captureFormat(const QAudioDevice &device);

private:
    void readAvailable();

    std::unique_ptr<QAudioSource> m_source;
    QIODevice *m_io = nullptr;
    std::unique_ptr<PcmConverter> m_converter;
};

} // namespace vantrel
