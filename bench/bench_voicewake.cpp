// The voice wake runtime listening through the real audio path: a PulseAudio daemon of the
// benchmark's own whose default input is a pipe source, fed at real-time pace, recorded by Qt
// Multimedia and decoded by pocketsphinx with the open dictation model, as the app listens.
//
// Scenes of 60 s: a quiet room (low noise) with sentences that hold no trigger about 15 % of
// the time; the room alone; speech without pause. Reported: the process's CPU time over the
// scene as a share of one core (target: at most 5 % for the first scene), and resident memory.
// A child process feeds the pipe, as a microphone's driver would, so the CPU time is the
// listener's own.
// A last case speaks the trigger, a pause and a command, and reports the time from the end of
// the trigger's audio to the start of the capture (with a small grammar: the open model hears
// a synthetic voice's trigger poorly).

#include "BenchLogging.h"
#include "Vantrel/VoiceWake/VoiceWakeRuntime.h"

#include "BenchSupport.h"
#include "PulsePipeSource.h"
#include "SpeechScenes.h"
#include "SpeechTestAudio.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QtEndian>

namespace {

using namespace vantrel;

constexpr int sceneSeconds = 60;

test::PulsePipeSource &pulse()
{
    return bench::childFedPulse();
}

QByteArray scene(double speechShare)
{
    return bench::scene(sceneSeconds, speechShare);
}

double residentMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

struct Listener
{
    std::unique_ptr<VoiceWakeRuntime> runtime;
    // With `phrases`, a small grammar instead of the open model (a synthetic voice's trigger is
    // heard poorly by the open model).
    explicit Listener(const QStringList &phrases = {})
    {
        pulse();
        VoiceWakeRuntime::Dependencies deps = VoiceWakeRuntime::live();
        deps.phrases = phrases;
        deps.permissionsGranted = [] { return true; };
        deps.playChime = {};
        deps.earsOn = {};
        deps.earsOff = {};
        deps.diagnostics = {};
        deps.forward = [](QString) -> QCoro::Task<VoiceWakeForwarder::ForwardResult> { co_return {}; };
        runtime = std::make_unique<VoiceWakeRuntime>(std::move(deps));
        VoiceWakeRuntime::Settings settings;
        settings.enabled = true;
        settings.config.triggers = { QStringLiteral("vantrel") };
        settings.config.triggerChime = VoiceWakeChime::none();
        settings.config.sendChime = VoiceWakeChime::none();
        runtime->refresh(settings);
        if (!runtime->isListening())
            qFatal("the runtime is not listening");
        // The model is loaded and the stream runs before anything is measured.
        pulse().play(bench::roomNoise(1000));
        bench::waitInEventLoop([] { return !pulse().isPlaying(); });
    }
};

void listenTo(benchmark::State &state, double speechShare)
{
    const QByteArray audio = scene(speechShare);
    Listener listener;
    for (auto _ : state) {
        const double cpuBefore = bench::processCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        pulse().play(audio);
        bench::waitInEventLoop([] { return !pulse().isPlaying(); });
        const double seconds = double(wall.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        state.counters["cpu_pct_of_core"] = 100.0 * (bench::processCpuSeconds() - cpuBefore) / seconds;
    }
    state.counters["rss_mb"] = residentMegabytes();
}

void BM_QuietRoomWithSpeech15Percent(benchmark::State &state)
{
    listenTo(state, 0.15);
}

void BM_SilenceOnly(benchmark::State &state)
{
    listenTo(state, 0);
}

void BM_ContinuousSpeech(benchmark::State &state)
{
    listenTo(state, 1.0);
}

void BM_TriggerEndToCaptureStart(benchmark::State &state)
{
    const QByteArray lead = bench::roomNoise(500) + bench::overNoise(bench::speech(QStringLiteral("vantrel")));
    const QByteArray rest = bench::roomNoise(700) + bench::overNoise(bench::speech(QStringLiteral("what time is it")))
        + bench::roomNoise(2000);
    Listener listener({ QStringLiteral("vantrel what time is it"), QStringLiteral("what time is it") });
    std::vector<double> latencies;
    for (auto _ : state) {
        std::optional<qint64> startedAt;
        QElapsedTimer clock;
        QObject context;
        QObject::connect(listener.runtime.get(), &VoiceWakeRuntime::captureStarted, &context,
            [&](const QString &) { startedAt = clock.nsecsElapsed(); });
        clock.start();
        pulse().play(lead + rest);
        bench::waitInEventLoop([] { return !pulse().isPlaying(); });
        bench::waitInEventLoop([&] { return !listener.runtime->isCapturing(); });
        const double triggerEnd = double(lead.size()) / test::PulsePipeSource::bytesPerSecond;
        const double latency = startedAt ? double(*startedAt) / 1e9 - triggerEnd : -1;
        latencies.push_back(latency);
        state.SetIterationTime(std::max(latency, 0.0));
        bench::waitInEventLoop([&] { return listener.runtime->isListening(); });
    }
    state.counters["heard"]
        = double(std::count_if(latencies.begin(), latencies.end(), [](double l) { return l >= 0; }));
}

BENCHMARK(BM_QuietRoomWithSpeech15Percent)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_SilenceOnly)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_ContinuousSpeech)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_TriggerEndToCaptureStart)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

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
