// Push-to-talk and the level meter through the real audio path: a PulseAudio daemon of the
// benchmark's own whose default input is a pipe source fed with room noise, recorded by Qt
// Multimedia.
//
// - From the key press (`begin`) to the first audio buffer reaching the recognizer, with the
//   pocketsphinx model already loaded by an earlier capture (target: at most 150 ms).
// - The process's CPU time while the level meter runs for 20 s, as a share of one core
//   (target: at most 2 %), beside the same 20 s without the meter (the feed of the test's
//   sound source runs in this process too).

#include "BenchLogging.h"
#include "Vantrel/Platform/PocketSphinxRecognizer.h"
#include "Vantrel/PushToTalk/VoicePushToTalk.h"
#include "Vantrel/VoiceSettings/MicLevelMonitor.h"

#include "BenchSupport.h"
#include "PulsePipeSource.h"
#include "VantrelKit/Async/Detached.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTimer>
#include <QtEndian>

namespace {

using namespace vantrel;

test::PulsePipeSource &pulse()
{
    static test::PulsePipeSource source;
    static const bool started = [] {
        QString error;
        if (!source.start(&error))
            qFatal("%s", qPrintable(QStringLiteral("PulseAudio: ") + error));
        return true;
    }();
    Q_UNUSED(started)
    return source;
}

QByteArray roomNoise(int milliseconds)
{
    const int samples = milliseconds * 16;
    QByteArray pcm(samples * 2, Qt::Uninitialized);
    auto *random = QRandomGenerator::global();
    for (int i = 0; i < samples; ++i)
        qToLittleEndian<qint16>(qint16(random->bounded(-100, 100)), pcm.data() + i * 2);
    return pcm;
}

// The real recognizer, noting when the first buffer of a run arrives.
class TimedRecognizer final : public SpeechRecognizer
{
public:
    TimedRecognizer()
    {
        connect(&m_inner, &SpeechRecognizer::partialResult, this, &SpeechRecognizer::partialResult);
        connect(&m_inner, &SpeechRecognizer::finalResult, this, &SpeechRecognizer::finalResult);
        connect(&m_inner, &SpeechRecognizer::runFailed, this, &SpeechRecognizer::runFailed);
    }
    bool isAvailable() const override { return m_inner.isAvailable(); }
    QString localeIdentifier() const override { return m_inner.localeIdentifier(); }
    quint64 startRun(const SpeechRunOptions &options) override
    {
        firstAudioAt.reset();
        return m_inner.startRun(options);
    }
    void appendAudio(quint64 runId, const QByteArray &pcm) override
    {
        if (!firstAudioAt)
            firstAudioAt = bench::benchClock().nsecsElapsed() / 1e6;
        m_inner.appendAudio(runId, pcm);
    }
    void finishRun(quint64 runId) override { m_inner.finishRun(runId); }
    void cancelRun(quint64 runId) override { m_inner.cancelRun(runId); }
    void addWord(const QString &word, const QString &pronunciation) override { m_inner.addWord(word, pronunciation); }

    std::optional<double> firstAudioAt;

private:
    PocketSphinxRecognizer m_inner;
};

void BM_KeyPressToFirstAudio(benchmark::State &state)
{
    pulse().play(roomNoise(600000));
    TimedRecognizer *recognizer = nullptr;
    VoicePushToTalk::Dependencies deps = VoicePushToTalk::live();
    deps.supported = [] { return true; };
    deps.ensurePermissions = []() -> QCoro::Task<bool> { co_return true; };
    deps.readConfig = [] { return VoicePushToTalk::Config {}; };
    deps.coordinator = [] { return nullptr; };
    deps.pauseWakeRuntime = {};
    deps.wakeRuntimeCooldown = {};
    deps.refreshWakeRuntime = {};
    deps.playChime = {};
    deps.forward = {};
    deps.makeRecognizer = [&recognizer](const QString &) -> std::unique_ptr<SpeechRecognizer> {
        auto made = std::make_unique<TimedRecognizer>();
        recognizer = made.get();
        return made;
    };
    VoicePushToTalk ptt(std::move(deps));
    // A first capture loads the model.
    runDetached(ptt.begin(VoicePushToTalk::CaptureMode::holdToTalk), QStringLiteral("begin a capture"));
    bench::waitInEventLoop([&] { return recognizer && recognizer->firstAudioAt; });
    ptt.end();
    for (auto _ : state) {
        const double pressedAt = bench::benchClock().nsecsElapsed() / 1e6;
        runDetached(ptt.begin(VoicePushToTalk::CaptureMode::holdToTalk), QStringLiteral("begin a capture"));
        bench::waitInEventLoop([&] { return recognizer->firstAudioAt.has_value(); });
        state.SetIterationTime((*recognizer->firstAudioAt - pressedAt) / 1e3);
        ptt.end();
    }
}

void BM_LevelMeterCpu(benchmark::State &state)
{
    pulse().play(roomNoise(600000));
    for (auto _ : state) {
        MicLevelMonitor meter(MicLevelMonitor::live());
        int levels = 0;
        if (const auto error = meter.start([&levels](double) { ++levels; }))
            qFatal("%s", qPrintable(*error));
        const double cpuBefore = bench::processCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        bool over = false;
        QObject context;
        QTimer::singleShot(20000, &context, [&over] { over = true; });
        bench::waitInEventLoop([&] { return over; });
        const double cpu = bench::processCpuSeconds() - cpuBefore;
        meter.stop();
        state.SetIterationTime(double(wall.elapsed()) / 1e3);
        state.counters["cpu_percent_of_core"] = 100.0 * cpu / (double(wall.elapsed()) / 1e3);
        state.counters["levels_per_second"] = double(levels) / (double(wall.elapsed()) / 1e3);
    }
}

// The same 20 s without the meter: what feeding the test's sound source costs this process.
void BM_SourceFeedOnlyCpu(benchmark::State &state)
{
    pulse().play(roomNoise(600000));
    for (auto _ : state) {
        const double cpuBefore = bench::processCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        bool over = false;
        QObject context;
        QTimer::singleShot(20000, &context, [&over] { over = true; });
        bench::waitInEventLoop([&] { return over; });
        state.SetIterationTime(double(wall.elapsed()) / 1e3);
        state.counters["cpu_percent_of_core"]
            = 100.0 * (bench::processCpuSeconds() - cpuBefore) / (double(wall.elapsed()) / 1e3);
    }
}

BENCHMARK(BM_KeyPressToFirstAudio)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LevelMeterCpu)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_SourceFeedOnlyCpu)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    bench::silenceLogging();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
