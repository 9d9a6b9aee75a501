#pragma once
// Converts interleaved device audio (8-bit unsigned, 16/32-bit signed or float, any channel
// count and rate) to 16 kHz mono signed 16-bit samples: channels are averaged, then the rate is
// changed by linear interpolation. It keeps its place across buffers, so a stream converts the
// same in pieces as in one go.

#include <QAudioFormat>
#include <QByteArray>

namespace vantrel {

class PcmConverter
{
public:
    static constexpr int targetRate = 16000;

    explicit PcmConverter(const QAudioFormat &from);

    bool isValid() const;
    // Whether the input already is the target format (convert() then copies).
    bool isPassThrough() const;
    QByteArray convert(const QByteArray &input);

private:
    QAudioFormat m_from;
    qint64 m_produced = 0; // output samples so far
    qint64 m_consumed = 0; // input frames before the current buffer
    float m_previous = 0; // the last sample of the previous buffer
    QByteArray m_partialFrame;
};

} // namespace vantrel
