#include "MicLevelMonitor.h"

#include "Vantrel/Platform/AudioInputDeviceObserver.h"
#include "Vantrel/Platform/QtAudioCaptureSource.h"

#include <QtEndian>

#include <cmath>

namespace vantrel {

MicLevelMonitor::Dependencies MicLevelMonitor::live()
{
    Dependencies deps;
    deps.makeCaptureSource = [] { return std::make_unique<QtAudioCaptureSource>(); };
    deps.defaultInputDeviceUID = [] { return AudioInputDeviceObserver::defaultInputDeviceUID(); };
    deps.aliveInputDeviceUIDs = [] { return AudioInputDeviceObserver::aliveInputDeviceUIDs(); };
    deps.defaultInputDeviceSummary = [] { return AudioInputDeviceObserver::defaultInputDeviceSummary(); };
    return deps;
}

MicLevelMonitor::MicLevelMonitor(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
    , m_logger(Logger::make(QStringLiteral("voicewake.meter")))
{
}

MicLevelMonitor::~MicLevelMonitor()
{
    stop();
}

double MicLevelMonitor::normalizedLevel(const qint16 *samples, qsizetype count)
{
    if (!samples || count <= 0)
        return 0;
    float sum = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const float sample = float(samples[i]) / 32768.0f;
        sum += sample * sample;
    }
    const float rms = std::sqrt(sum / float(count) + 1e-12f);
    const double db = 20.0 * std::log10(double(rms));
    const double level = (db + 50.0) / 50.0;
    if (!(level > 0))
        return 0;
    return std::min(level, 1.0);
}

std::optional<QString> MicLevelMonitor::start(std::function<void(double)> onLevel)
{
    m_update = std::move(onLevel);
    if (m_running)
        return std::nullopt;
    const QString summary = m_deps.defaultInputDeviceSummary ? m_deps.defaultInputDeviceSummary() : QString();
    m_logger.info(QStringLiteral("mic level monitor start (%1)").arg(summary));
    const std::optional<QString> uid = m_deps.defaultInputDeviceUID ? m_deps.defaultInputDeviceUID() : std::nullopt;
    const QSet<QString> alive = m_deps.aliveInputDeviceUIDs ? m_deps.aliveInputDeviceUIDs() : QSet<QString> {};
    if (!uid || !alive.contains(*uid))
        return QStringLiteral("No usable audio input device available");
    m_capture = m_deps.makeCaptureSource ? m_deps.makeCaptureSource() : nullptr;
    if (!m_capture)
        return QStringLiteral("No usable audio input device available");
    const AudioCaptureSource::DeviceFormat format = m_capture->deviceFormat();
    if (format.channelCount <= 0 || !(format.sampleRate > 0)) {
        m_capture.reset();
        return QStringLiteral("No audio input available");
    }
    connect(m_capture.get(), &AudioCaptureSource::audioAvailable, this, &MicLevelMonitor::onAudio);
    QString error;
    if (!m_capture->start(&error)) {
        m_capture.reset();
        return error.isEmpty() ? QStringLiteral("No audio input available") : error;
    }
    m_pending.clear();
    m_running = true;
    return std::nullopt;
}

void MicLevelMonitor::stop()
{
    if (!m_running)
        return;
    if (m_capture) {
        m_capture->stop();
        m_capture->disconnect(this);
        m_capture.reset();
    }
    m_pending.clear();
    m_running = false;
}

void MicLevelMonitor::onAudio(const QByteArray &pcm)
{
    m_pending.append(pcm);
    constexpr qsizetype blockBytes = framesPerLevel * qsizetype(sizeof(qint16));
    qsizetype offset = 0;
    while (m_pending.size() - offset >= blockBytes) {
        qint16 block[framesPerLevel];
        for (int i = 0; i < framesPerLevel; ++i)
            block[i] = qFromLittleEndian<qint16>(m_pending.constData() + offset + i * 2);
        push(normalizedLevel(block, framesPerLevel));
        offset += blockBytes;
    }
    m_pending.remove(0, offset);
}

void MicLevelMonitor::push(double level)
{
    m_smoothed = smoothed(m_smoothed, level);
    if (m_update)
        m_update(m_smoothed);
}

} // namespace vantrel
