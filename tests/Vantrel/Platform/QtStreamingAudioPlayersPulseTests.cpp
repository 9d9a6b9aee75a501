// Talk mode's speech players through the real audio path: a PulseAudio daemon of the test's
// own whose default output is a null sink. What the players write is checked where it lands:
// parec records the null sink's monitor and pactl lists the streams playing into it. The MP3
// is made by ffmpeg.
//
// The sound server is chosen when Qt Multimedia is first used in a process, so this suite runs
// in its own process (its own ctest entry sets VANTREL_PULSE_E2E) and shares one daemon among
// its tests; elsewhere it skips saying so.

#include "Vantrel/Platform/MediaBackendChoice.h"
#include "Vantrel/Platform/QtStreamingAudioPlayers.h"
#include "Vantrel/Platform/TextToSpeechClient.h"

#include "VantrelKit/Async/AsyncPromise.h"

#include "../VoiceOverlay/PulsePipeSource.h"
#include "MissingTool.h"
#include "PulseAudioTools.h"
#include "PulseSinkMonitor.h"
#include "TestSupport.h"

#include <QProcess>
#include <QtEndian>

#include <cmath>

using namespace vantrel;
using test::PulseSinkMonitor;
using test::waitUntil;

namespace {

// Chunks the test hands over one at a time, as a network reply delivers them.
class QueuedChunks final : public StreamingAudioChunks
{
public:
    void push(const QByteArray &chunk)
    {
        m_queue.append(chunk);
        wake();
    }
    void end()
    {
        m_ended = true;
        wake();
    }
    void cutOff()
    {
        m_failed = true;
        wake();
    }
    QCoro::Task<std::optional<QByteArray>> next() override
    {
        while (m_queue.isEmpty() && !m_ended && !m_failed) {
            m_waiter = AsyncPromise<bool>::create();
            auto waiter = m_waiter;
            co_await waiter->wait();
        }
        if (!m_queue.isEmpty())
            co_return m_queue.takeFirst();
        if (m_failed)
            throw TextToSpeechError(0, QStringLiteral("the stream was cut off"));
        co_return std::nullopt;
    }

private:
    void wake()
    {
        if (auto waiter = std::exchange(m_waiter, nullptr))
            waiter->resolve(true);
    }
    QList<QByteArray> m_queue;
    bool m_ended = false;
    bool m_failed = false;
    std::shared_ptr<AsyncPromise<bool>> m_waiter;
};

struct PlayRun
{
    std::optional<StreamingPlaybackResult> result;
};

QCoro::Task<void> playPcm(
    QtPcmStreamPlayer *player, std::shared_ptr<StreamingAudioChunks> chunks, double rate, std::shared_ptr<PlayRun> run)
{
    run->result = co_await player->play(std::move(chunks), rate);
}

QCoro::Task<void> playMp3(
    QtMp3StreamPlayer *player, std::shared_ptr<StreamingAudioChunks> chunks, std::shared_ptr<PlayRun> run)
{
    run->result = co_await player->play(std::move(chunks));
}

// A 440 Hz tone at half of full scale, s16le mono.
QByteArray tone(int rate, int milliseconds)
{
    const int samples = rate * milliseconds / 1000;
    QByteArray pcm(samples * 2, Qt::Uninitialized);
    auto *out = reinterpret_cast<uchar *>(pcm.data());
    for (int i = 0; i < samples; ++i)
        qToLittleEndian<qint16>(qint16(16384 * std::sin(2 * M_PI * 440 * i / rate)), out + i * 2);
    return pcm;
}

// The samples of a tone the monitor counts as loud: the share of a sine above a tenth of
// full scale at half amplitude (asin(0.2) of each quarter period is quiet).
double loudSamplesOfTone(int milliseconds)
{
    return PulseSinkMonitor::sampleRate * milliseconds / 1000.0 * (1 - 2 / M_PI * std::asin(0.2));
}

QByteArray mp3Tone(int milliseconds, QString *error)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
        { QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
            QStringLiteral("-i"),
            QStringLiteral("aevalsrc=0.5*sin(2*PI*440*t):s=44100:d=%1").arg(milliseconds / 1000.0),
            QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-c:a"), QStringLiteral("libmp3lame"),
            QStringLiteral("-f"), QStringLiteral("mp3"), QStringLiteral("-") });
    if (!ffmpeg.waitForFinished(30000) || ffmpeg.exitCode() != 0) {
        *error = QStringLiteral("ffmpeg failed: ") + QString::fromLocal8Bit(ffmpeg.readAllStandardError());
        return {};
    }
    return ffmpeg.readAllStandardOutput();
}

QList<QByteArray> split(const QByteArray &data, qsizetype size)
{
    QList<QByteArray> chunks;
    for (qsizetype at = 0; at < data.size(); at += size)
        chunks << data.mid(at, size);
    return chunks;
}

class StreamingPlayersPulseAudio : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (qEnvironmentVariableIsEmpty("VANTREL_PULSE_E2E")
            || !test::missingPulseAudioTools(test::PulseAudioUse::daemonAndUtilities).isEmpty())
            return;
        pulse = new test::PulsePipeSource();
        if (!pulse->start(&startError))
            return;
        MediaBackendChoice::applyForProcess();
        monitor = new PulseSinkMonitor();
        if (!monitor->start(&startError)) {
            delete monitor;
            monitor = nullptr;
        }
    }
    static void TearDownTestSuite()
    {
        delete monitor;
        monitor = nullptr;
        delete pulse;
        pulse = nullptr;
    }
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("VANTREL_PULSE_E2E"))
            GTEST_SKIP() << "runs in its own process: ctest -R VantrelTests.PulseTalkPlayers";
        if (const QString missing = test::missingPulseAudioTools(test::PulseAudioUse::daemonAndUtilities);
            !missing.isEmpty())
            VANTREL_MISSING_TOOL() << missing.toStdString();
        ASSERT_NE(monitor, nullptr) << startError.toStdString();
    }
    // Between tests (and after each play) no stream is left playing.
    static bool sinkIsFree()
    {
        return waitUntil([] { return PulseSinkMonitor::sinkInputCount() == 0; }, 10000);
    }

    static inline test::PulsePipeSource *pulse = nullptr;
    static inline PulseSinkMonitor *monitor = nullptr;
    static inline QString startError;
};

} // namespace

TEST_F(StreamingPlayersPulseAudio, PcmInChunksPlaysToTheEndAndReportsFinished)
{
    QtPcmStreamPlayer player;
    auto chunks = std::make_shared<QueuedChunks>();
    auto run = std::make_shared<PlayRun>();
    const qint64 mark = monitor->recordedSamples();
    auto playing = playPcm(&player, chunks, 22050, run);
    // Odd-sized chunks, one per turn of the event loop: samples straddle the chunks.
    const int milliseconds = 800;
    for (const QByteArray &chunk : split(tone(22050, milliseconds), 1001)) {
        chunks->push(chunk);
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(waitUntil([] { return PulseSinkMonitor::sinkInputCount() == 1; }, 10000)); // a stream plays
    EXPECT_TRUE(player.firstChunkLatencyMs().has_value());
    chunks->end();
    ASSERT_TRUE(waitUntil([&] { return run->result.has_value(); }, 20000));
    EXPECT_EQ(*run->result, (StreamingPlaybackResult { true, std::nullopt }));
    // The whole tone reached the sink, its tail included.
    const double expected = loudSamplesOfTone(milliseconds);
    EXPECT_TRUE(waitUntil([&] { return monitor->loudSamplesSince(mark) >= 0.9 * expected; }, 10000))
        << monitor->loudSamplesSince(mark) << " of " << expected;
    EXPECT_TRUE(sinkIsFree());
}

TEST_F(StreamingPlayersPulseAudio, StopMidStreamSilencesTheSink)
{
    QtPcmStreamPlayer player;
    auto chunks = std::make_shared<QueuedChunks>();
    auto run = std::make_shared<PlayRun>();
    const qint64 mark = monitor->recordedSamples();
    auto playing = playPcm(&player, chunks, 16000, run);
    chunks->push(tone(16000, 3000)); // the stream stays open: more could come
    ASSERT_TRUE(waitUntil([&] { return monitor->loudSamplesSince(mark) >= 800; }, 10000));
    const std::optional<double> at = player.stop();
    ASSERT_TRUE(at.has_value());
    EXPECT_GE(*at, 0.0);
    EXPECT_LT(*at, 3.0);
    ASSERT_TRUE(waitUntil([&] { return run->result.has_value(); }, 5000));
    EXPECT_EQ(*run->result, (StreamingPlaybackResult { false, at }));
    EXPECT_EQ(player.stop(), std::nullopt); // stopping twice reports nothing
    ASSERT_TRUE(sinkIsFree());

    // Chunks after the stop play nowhere: once what was under way in the recorder came
    // through (a tenth of a second), a third of a second of the monitor stays silent.
    const qint64 stopped = monitor->recordedSamples();
    ASSERT_TRUE(
        waitUntil([&] { return monitor->recordedSamples() - stopped >= PulseSinkMonitor::sampleRate / 10; }, 10000));
    const qint64 afterStop = monitor->recordedSamples();
    chunks->push(tone(16000, 500));
    chunks->end();
    ASSERT_TRUE(
        waitUntil([&] { return monitor->recordedSamples() - afterStop >= PulseSinkMonitor::sampleRate / 3; }, 10000));
    EXPECT_EQ(monitor->loudSamplesSince(afterStop), 0);
    // Far less than the three seconds sent reached the sink.
    EXPECT_LT(monitor->loudSamplesSince(mark), loudSamplesOfTone(2500));
}

TEST_F(StreamingPlayersPulseAudio, Mp3RetryPlaysAnMp3MadeByFfmpeg)
{
    QString error;
    const int milliseconds = 1000;
    const QByteArray mp3 = mp3Tone(milliseconds, &error);
    ASSERT_FALSE(mp3.isEmpty()) << error.toStdString();
    QtMp3StreamPlayer player;
    auto chunks = std::make_shared<QueuedChunks>();
    auto run = std::make_shared<PlayRun>();
    const qint64 mark = monitor->recordedSamples();
    auto playing = playMp3(&player, chunks, run);
    for (const QByteArray &chunk : split(mp3, 4096)) {
        chunks->push(chunk);
        QCoreApplication::processEvents();
    }
    chunks->end();
    ASSERT_TRUE(waitUntil([&] { return run->result.has_value(); }, 20000));
    EXPECT_EQ(*run->result, (StreamingPlaybackResult { true, std::nullopt }));
    const double expected = loudSamplesOfTone(milliseconds);
    EXPECT_TRUE(waitUntil([&] { return monitor->loudSamplesSince(mark) >= 0.8 * expected; }, 10000))
        << monitor->loudSamplesSince(mark) << " of " << expected;
    EXPECT_TRUE(sinkIsFree());
}

TEST_F(StreamingPlayersPulseAudio, BadOrCutOffStreamsReportFailure)
{
    struct Case
    {
        const char *name;
        bool mp3;
        QByteArray data;
        bool cutOff;
        double rate;
    };
    QString error;
    const QByteArray mp3 = mp3Tone(1000, &error);
    ASSERT_FALSE(mp3.isEmpty()) << error.toStdString();
    QByteArray garbage(6000, '\0');
    for (qsizetype i = 0; i < garbage.size(); ++i)
        garbage[i] = char((i * 7919 + 13) % 251);
    const Case cases[] = {
        { "pcm cut off mid-stream", false, tone(16000, 300), true, 16000 },
        { "pcm at no sample rate", false, tone(16000, 300), false, 0 },
        { "mp3 cut off mid-stream", true, mp3.left(mp3.size() / 2), true, 0 },
        { "mp3 that is not audio", true, garbage, false, 0 },
        { "mp3 stream with nothing in it", true, {}, false, 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QtPcmStreamPlayer pcmPlayer;
        QtMp3StreamPlayer mp3Player;
        auto chunks = std::make_shared<QueuedChunks>();
        auto run = std::make_shared<PlayRun>();
        auto playing = c.mp3 ? playMp3(&mp3Player, chunks, run) : playPcm(&pcmPlayer, chunks, c.rate, run);
        if (!c.data.isEmpty())
            chunks->push(c.data);
        if (c.cutOff)
            chunks->cutOff();
        else
            chunks->end();
        ASSERT_TRUE(waitUntil([&] { return run->result.has_value(); }, 20000));
        EXPECT_EQ(*run->result, (StreamingPlaybackResult { false, std::nullopt }));
        EXPECT_TRUE(sinkIsFree());
    }
}
