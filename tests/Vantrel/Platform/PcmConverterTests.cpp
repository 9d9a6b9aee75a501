#include "Vantrel/Platform/PcmConverter.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstring>
#include <vector>

using namespace vantrel;

namespace {

QAudioFormat format(int rate, int channels, QAudioFormat::SampleFormat sample)
{
    QAudioFormat f;
    f.setSampleRate(rate);
    f.setChannelCount(channels);
    f.setSampleFormat(sample);
    return f;
}

std::vector<qint16> samples(const QByteArray &pcm)
{
    std::vector<qint16> out(size_t(pcm.size() / 2));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = qFromLittleEndian<qint16>(pcm.constData() + i * 2);
    return out;
}

// A sine of `hz` at `rate`, `seconds` long, as interleaved floats with the same value per channel.
QByteArray sineFloat(int rate, int channels, double hz, double seconds)
{
    QByteArray out;
    const int n = int(rate * seconds);
    for (int i = 0; i < n; ++i) {
        const float v = float(0.5 * std::sin(2 * M_PI * hz * i / rate));
        for (int c = 0; c < channels; ++c)
            out.append(reinterpret_cast<const char *>(&v), sizeof v);
    }
    return out;
}

} // namespace

TEST(PcmConverter, TargetFormatPassesThrough)
{
    PcmConverter converter(format(16000, 1, QAudioFormat::Int16));
    EXPECT_TRUE(converter.isPassThrough());
    const QByteArray pcm("\x01\x02\x03\x04", 4);
    EXPECT_EQ(converter.convert(pcm), pcm);
}

TEST(PcmConverter, InvalidFormatsConvertNothing)
{
    EXPECT_FALSE(PcmConverter(format(0, 1, QAudioFormat::Int16)).isValid());
    EXPECT_FALSE(PcmConverter(format(48000, 0, QAudioFormat::Int16)).isValid());
    PcmConverter unknown(format(48000, 1, QAudioFormat::Unknown));
    EXPECT_TRUE(unknown.convert(QByteArray(64, '\1')).isEmpty());
}

TEST(PcmConverter, ChannelsAreAveragedAndSampleTypesScaled)
{
    // 16 kHz stereo Int16: left 1000, right 3000 -> 2000.
    PcmConverter stereo(format(16000, 2, QAudioFormat::Int16));
    QByteArray in(8, '\0');
    qToLittleEndian<qint16>(1000, in.data());
    qToLittleEndian<qint16>(3000, in.data() + 2);
    qToLittleEndian<qint16>(-1000, in.data() + 4);
    qToLittleEndian<qint16>(-3000, in.data() + 6);
    EXPECT_EQ(samples(stereo.convert(in)), (std::vector<qint16> { 2000, -2000 }));

    PcmConverter bytes(format(16000, 1, QAudioFormat::UInt8));
    EXPECT_EQ(samples(bytes.convert(QByteArray("\x80\xC0\x40", 3))), (std::vector<qint16> { 0, 16384, -16384 }));

    PcmConverter ints(format(16000, 1, QAudioFormat::Int32));
    QByteArray in32(4, '\0');
    qToLittleEndian<qint32>(1 << 30, in32.data());
    EXPECT_EQ(samples(ints.convert(in32)), (std::vector<qint16> { 16384 }));
}

TEST(PcmConverter, ResamplesToSixteenKilohertzAcrossBufferBoundaries)
{
    struct Case
    {
        int rate;
        int channels;
    };
    for (const Case c : { Case { 48000, 2 }, Case { 44100, 1 }, Case { 8000, 1 }, Case { 22050, 6 } }) {
        SCOPED_TRACE(c.rate);
        const QByteArray input = sineFloat(c.rate, c.channels, 440, 1.0);
        PcmConverter whole(format(c.rate, c.channels, QAudioFormat::Float));
        const QByteArray once = whole.convert(input);
        // About one second of output.
        EXPECT_NEAR(double(once.size() / 2), 16000.0, 3.0);

        // Odd piece sizes (frames split mid-sample) convert to the same stream.
        PcmConverter pieces(format(c.rate, c.channels, QAudioFormat::Float));
        QByteArray joined;
        for (qsizetype at = 0; at < input.size(); at += 1237)
            joined += pieces.convert(input.mid(at, 1237));
        EXPECT_EQ(samples(joined), samples(once));

        // The sine survives: its peak stays near half scale.
        const auto out = samples(once);
        const qint16 peak = *std::max_element(out.begin(), out.end());
        EXPECT_NEAR(peak / 32767.0, 0.5, 0.03);
    }
}
