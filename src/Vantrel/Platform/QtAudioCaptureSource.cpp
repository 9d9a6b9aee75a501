#include "QtAudioCaptureSource.h"

#include "AudioInputDeviceObserver.h"

#include <QAudioSource>
#include <QMediaDevices>

namespace vantrel {

namespace {

// The input the system calls its default, which the speech checks approved: the app's list
// names it (Qt 6.4 takes the first input for the default one); Qt's choice where Qt does not
// list that input.
QAudioDevice defaultInput()
{
    if (const std::optional<QString> wanted = AudioInputDeviceObserver::defaultInputDeviceUID()) {
        const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();
        for (const QAudioDevice &device : inputs) {
            if (QString::fromUtf8(device.id()) == *wanted)
                return device;
        }
    }
    return QMediaDevices::defaultAudioInput();
}

} // namespace

QtAudioCaptureSource::QtAudioCaptureSource(QObject *parent)
    : AudioCaptureSource(parent)
{
}

QtAudioCaptureSource::~QtAudioCaptureSource()
{
    stop();
}

QAudioFormat QtAudioCaptureSource::captureFormat(const QAudioDevice &device)
{
    QAudioFormat wanted;
    wanted.setSampleRate(PcmConverter::targetRate);
    wanted.setChannelCount(1);
    wanted.setSampleFormat(QAudioFormat::Int16);
    if (device.isNull() || device.isFormatSupported(wanted))
        return wanted;
    return device.preferredFormat();
}

AudioCaptureSource::DeviceFormat QtAudioCaptureSource::deviceFormat() const
{
    const QAudioDevice device = defaultInput();
    if (device.isNull())
        return {};
    const QAudioFormat format = captureFormat(device);
    return { double(format.sampleRate()), format.channelCount() };
}

bool QtAudioCaptureSource::start(QString *error)
{
    stop();
    const QAudioDevice device = defaultInput();
    if (device.isNull()) {
        if (error)
            *error = QStringLiteral("There is no audio input device.");
        return false;
    }
    const QAudioFormat format = captureFormat(device);
    auto converter = std::make_unique<PcmConverter>(format);
    if (!converter->isValid()) {
        if (error)
            *error = QStringLiteral("The audio input's format is not supported.");
        return false;
    }
    m_converter = std::move(converter);
    m_source = std::make_unique<QAudioSource>(device, format);
    // About 100 ms per read keeps partial results prompt without waking the thread often.
    m_source->setBufferSize(format.bytesForDuration(100'000) * 2);
    m_io = m_source->start();
    if (!m_io || m_source->error() != QAudio::NoError) {
        if (error)
            *error = QStringLiteral("The audio input could not be opened (error %1).").arg(int(m_source->error()));
        m_source.reset();
        m_io = nullptr;
        return false;
    }
    connect(m_io, &QIODevice::readyRead, this, &QtAudioCaptureSource::readAvailable);
    connect(m_source.get(), &QAudioSource::stateChanged, this, [this](QAudio::State state) {
        if (state == QAudio::StoppedState && m_source && m_source->error() != QAudio::NoError) {
            const int code = int(m_source->error());
            stop();
            Q_EMIT interrupted(QStringLiteral("The audio input stopped (error %1).").arg(code));
        }
    });
    return true;
}

void QtAudioCaptureSource::readAvailable()
{
    if (!m_io || !m_converter)
        return;
    const QByteArray raw = m_io->readAll();
    if (raw.isEmpty())
        return;
    const QByteArray pcm = m_converter->convert(raw);
    if (!pcm.isEmpty())
        Q_EMIT audioAvailable(pcm);
}

void QtAudioCaptureSource::stop()
{
    if (!m_source)
        return;
    if (m_io)
        disconnect(m_io, nullptr, this, nullptr);
    disconnect(m_source.get(), nullptr, this, nullptr);
    m_source->stop();
    m_source.reset();
    m_io = nullptr;
    m_converter.reset();
}

bool QtAudioCaptureSource::isRunning() const
{
    return m_source != nullptr;
}

} // namespace vantrel
