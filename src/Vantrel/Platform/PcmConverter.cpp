#include "PcmConverter.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace vantrel {

PcmConverter::PcmConverter(const QAudioFormat &from)
    : m_from(from)
{
}

bool PcmConverter::isValid() const
{
    return m_from.sampleRate() > 0 && m_from.channelCount() > 0 && m_from.sampleFormat() != QAudioFormat::Unknown;
}

bool PcmConverter::isPassThrough() const
{
    return m_from.sampleRate() == targetRate && m_from.channelCount() == 1
        && m_from.sampleFormat() == QAudioFormat::Int16;
}

QByteArray PcmConverter::convert(const QByteArray &input)
{
    if (!isValid())
        return {};
    if (isPassThrough())
        return input;

    const int bytesPerSample = m_from.bytesPerSample();
    const int channels = m_from.channelCount();
    const int frameBytes = bytesPerSample * channels;
    QByteArray data = m_partialFrame + input;
    const qsizetype frames = data.size() / frameBytes;
    m_partialFrame = data.mid(frames * frameBytes);

    // Mono floats in -1..1.
    std::vector<float> mono(size_t(frames), 0.0f);
    const auto *bytes = reinterpret_cast<const uchar *>(data.constData());
    for (qsizetype f = 0; f < frames; ++f) {
        float sum = 0;
        for (int c = 0; c < channels; ++c) {
            const uchar *p = bytes + f * frameBytes + c * bytesPerSample;
            switch (m_from.sampleFormat()) {
            case QAudioFormat::UInt8:
                sum += (float(*p) - 128.0f) / 128.0f;
                break;
            case QAudioFormat::Int16:
                sum += float(qFromLittleEndian<qint16>(p)) / 32768.0f;
                break;
            case QAudioFormat::Int32:
                sum += float(double(qFromLittleEndian<qint32>(p)) / 2147483648.0);
                break;
            case QAudioFormat::Float: {
                float v = 0;
                std::memcpy(&v, p, sizeof v);
                sum += v;
                break;
            }
            default:
                break;
            }
        }
        mono[size_t(f)] = sum / float(channels);
    }

    // Linear interpolation; index -1 is the previous buffer's last sample.
    QByteArray out;
    const auto sampleAt = [&](qsizetype i) { return i < 0 ? m_previous : mono[size_t(i)]; };
    // Output sample n lies at input position n * rate / 16000, kept as exact integers so that
    // a stream converts the same whatever its buffers.
    const qint64 rate = m_from.sampleRate();
    for (;;) {
        const qint64 scaled = m_produced * rate;
        const qint64 left = scaled / targetRate - m_consumed;
        const qint64 remainder = scaled % targetRate;
        // A point between the last sample and the next buffer's first waits for that buffer.
        if (left >= frames || (left + 1 >= frames && remainder > 0))
            break;
        const float a = sampleAt(left);
        const float b = remainder > 0 ? sampleAt(left + 1) : a;
        const float value = a + float(double(remainder) / targetRate) * (b - a);
        const auto sample = qint16(std::clamp(std::lround(value * 32767.0f), -32768L, 32767L));
        char le[2];
        qToLittleEndian<qint16>(sample, le);
        out.append(le, 2);
        ++m_produced;
    }
    if (frames > 0) {
        m_previous = mono.back();
        m_consumed += frames;
    }
    return out;
}

} // namespace vantrel
