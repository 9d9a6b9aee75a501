// What voice costs in resident memory, with the app's own voice wake runtime and dictation
// engine over the real pocketsphinx models. Audio comes from a fake capture source fed here
// (the memory is the models', not the audio path's), so no sound server is needed.
//
// Reported:
// - voice_wake_adds_MiB: resident memory after voice wake is switched on and has listened to a
//   few seconds of room noise, less before (target: at most 45 MiB);
// - dictation_peak_adds_MiB: the same while a dictation decodes a spoken sentence;
// - after_dictation_MiB: resident memory VANTREL_BENCH_AFTER_S (10) seconds after the dictation
//   stopped, less before it started (target: at most 5 MiB).
// The process's own baseline (Qt, the app's libraries) is measured before either starts.

#include "BenchLogging.h"
#include "BenchSupport.h"
#include "SpeechScenes.h"

#include "Vantrel/Dictation/InlineSpeechRecognizer.h"
#include "Vantrel/Platform/FakeAudioCaptureSource.h"
#include "Vantrel/Platform/PocketSphinxRecognizer.h"
#include "Vantrel/VoiceWake/VoiceWakeRuntime.h"

#include <QEventLoop>
#include <QFile>
#include <QTimer>

namespace {

using namespace vantrel;

double residentMiB()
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

void idleFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Feeds audio in 100 ms buffers at up to ten times real time, letting the decoder keep up.
void feed(FakeAudioCaptureSource *&source, const QByteArray &pcm)
{
    constexpr qsizetype chunk = 3200;
    for (qsizetype at = 0; at < pcm.size(); at += chunk) {
        if (source)
            source->deliver(pcm.mid(at, chunk));
        idleFor(10);
    }
}

void BM_VoiceMemory(benchmark::State &state)
{
    if (!PocketSphinxRecognizer(PocketSphinxRecognizer::defaultModel()).isAvailable()) {
        state.SkipWithError("no pocketsphinx model installed");
        return;
    }
    const int afterS = qEnvironmentVariableIsSet("VANTREL_BENCH_AFTER_S")
        ? qEnvironmentVariableIntValue("VANTREL_BENCH_AFTER_S")
        : 10;
    const QByteArray sentence = bench::overNoise(bench::speech(QStringLiteral("could you pass me the salt please")));
    for (auto _ : state) {
        idleFor(500);
        const double base = residentMiB();

        FakeAudioCaptureSource *wakeSource = nullptr;
        VoiceWakeRuntime::Dependencies wakeDeps = VoiceWakeRuntime::live();
        wakeDeps.permissionsGranted = [] { return true; };
        wakeDeps.makeCaptureSource = [&wakeSource] {
            auto source = std::make_unique<FakeAudioCaptureSource>();
            source->format = { 16000.0, 1 };
            wakeSource = source.get();
            return source;
        };
        wakeDeps.defaultInputDeviceUID = [] { return std::optional<QString>(QStringLiteral("bench-mic")); };
        wakeDeps.aliveInputDeviceUIDs = [] { return QSet<QString> { QStringLiteral("bench-mic") }; };
        wakeDeps.playChime = {};
        wakeDeps.earsOn = {};
        wakeDeps.earsOff = {};
        wakeDeps.diagnostics = {};
        wakeDeps.forward = [](QString) -> QCoro::Task<VoiceWakeForwarder::ForwardResult> { co_return {}; };
        VoiceWakeRuntime wake(std::move(wakeDeps));
        VoiceWakeRuntime::Settings settings;
        settings.enabled = true;
        settings.config.triggers = { QStringLiteral("vantrel") };
        settings.config.triggerChime = VoiceWakeChime::none();
        settings.config.sendChime = VoiceWakeChime::none();
        wake.refresh(settings);
        if (!wake.isListening()) {
            state.SkipWithError("voice wake did not start listening");
            return;
        }
        feed(wakeSource, bench::roomNoise(3000));
        idleFor(1000);
        const double wakeOn = residentMiB();

        FakeAudioCaptureSource *dictationSource = nullptr;
        InlineSpeechRecognizer::Dependencies dictationDeps = InlineSpeechRecognizer::live();
        dictationDeps.ensurePermissions = [](bool) -> QCoro::Task<bool> { co_return true; };
        dictationDeps.localeIdentifier = [] { return PocketSphinxRecognizer::defaultModel().locale; };
        dictationDeps.makeCaptureSource = [&dictationSource] {
            auto source = std::make_unique<FakeAudioCaptureSource>();
            source->format = { 16000.0, 1 };
            dictationSource = source.get();
            return source;
        };
        dictationDeps.defaultInputDeviceUID = [] { return std::optional<QString>(QStringLiteral("bench-mic")); };
        dictationDeps.aliveInputDeviceUIDs = [] { return QSet<QString> { QStringLiteral("bench-mic") }; };
        InlineSpeechRecognizer dictation(std::move(dictationDeps));
        QString heard;
        dictation.start([&heard](const QString &text) { heard = text; }, [](bool) {});
        bench::waitInEventLoop([&] { return dictation.isCapturing() || !dictation.isActive(); });
        if (!dictation.isCapturing()) {
            state.SkipWithError("the dictation did not start");
            return;
        }
        feed(dictationSource, bench::roomNoise(500) + sentence + bench::roomNoise(1500));
        const double dictating = residentMiB();
        dictation.stop();
        dictationSource = nullptr;
        idleFor(afterS * 1000);
        const double after = residentMiB();

        state.counters["base_MiB"] = base;
        state.counters["voice_wake_adds_MiB"] = wakeOn - base;
        state.counters["dictation_peak_adds_MiB"] = dictating - wakeOn;
        state.counters["after_dictation_MiB"] = after - wakeOn;
        fprintf(stderr,
            "\nresident memory: base %.1f MiB; voice wake on +%.1f MiB; during a dictation +%.1f MiB; "
            "%d s after it stopped %+.1f MiB (heard: \"%s\")\n\n",
            base, wakeOn - base, dictating - wakeOn, afterS, after - wakeOn, qPrintable(heard));
    }
}
BENCHMARK(BM_VoiceMemory)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    vantrel::bench::silenceLogging();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
