// What voice costs in resident memory, with the app's own voice wake runtime and dictation
// engine over the real pocketsphinx models and their real delays. Audio comes from a fake
// capture source fed here (the memory is the models', not the audio path's), so no sound server
// is needed.
//
// Printed, in MiB of resident memory: before voice wake is switched on; with it on, after it
// has listened to a few seconds of room noise (target: at most 45 MiB above the first);
// before a dictation; while it decodes a spoken sentence; right after it stopped; and
// VANTREL_BENCH_AFTER_S (10) seconds after it stopped (target: within 5 MiB of the level before
// it). Dictation drops its recognizer 3 s after a stop and the recognizer its open model 5 s
// after its last run, so the last figure shows whether their memory went back to the system.
// Then voice wake hears talk and its trigger, which loads the open model for the command:
// printed 2 s later and VANTREL_BENCH_AFTER_S seconds after that, once it was released.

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

// Room noise in real time, as a microphone delivers it.
void listen(FakeAudioCaptureSource *&source, int ms)
{
    for (int at = 0; at < ms; at += 100) {
        if (source)
            source->deliver(bench::roomNoise(100));
        idleFor(100);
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
    const QByteArray trigger = bench::overNoise(bench::speech(QStringLiteral("vantrel")));
    const QByteArray command = bench::overNoise(bench::speech(QStringLiteral("what time is it")));
    for (auto _ : state) {
        idleFor(500);
        const double base = residentMiB();

        FakeAudioCaptureSource *wakeSource = nullptr;
        VoiceWakeRuntime::Dependencies wakeDeps = VoiceWakeRuntime::live();
        wakeDeps.permissionsGranted = [] { return true; };
        PocketSphinxRecognizer *wakeRecognizer = nullptr;
        wakeDeps.makeRecognizer = [&wakeRecognizer, make = wakeDeps.makeRecognizer](const QString &locale) {
            std::unique_ptr<SpeechRecognizer> made = make(locale);
            wakeRecognizer = qobject_cast<PocketSphinxRecognizer *>(made.get());
            return made;
        };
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
        // The decoding thread loads and catches up meanwhile.
        idleFor(3000);
        const double wakeOn = residentMiB();

        idleFor(1000);
        const double beforeDictation = residentMiB();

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
        // Audio goes in faster than it is decoded: the sentence is heard a little later.
        for (int waited = 0; heard.isEmpty() && waited < 20000; waited += 100)
            idleFor(100);
        const double dictating = residentMiB();
        dictation.stop();
        dictationSource = nullptr;
        const double rightAfter = residentMiB();
        idleFor(afterS * 1000);
        const double after = residentMiB();

        // Voice wake hears its trigger: its recognizer loads the open model for the command and
        // releases it after the grace period once it is back to spotting. A microphone goes on
        // delivering the room's sound meanwhile, and that ends the command's run. (The open
        // model seldom understands the synthetic voice's command; the memory is what counts.)
        // Talk first, as a room has before anyone calls: the decoder's levels settle on it.
        QByteArray talk = bench::roomNoise(500);
        for (const QString &said : bench::sentences())
            talk += bench::overNoise(bench::speech(said)) + bench::roomNoise(800);
        feed(wakeSource, talk + trigger + bench::roomNoise(700) + command + bench::roomNoise(500));
        listen(wakeSource, 2000);
        const double triggered = residentMiB();
        const bool spotted = wakeRecognizer && wakeRecognizer->isOpenModelLoaded();
        listen(wakeSource, afterS * 1000);
        const double afterTrigger = residentMiB();

        state.counters["before_voice_wake_MiB"] = base;
        state.counters["voice_wake_adds_MiB"] = wakeOn - base;
        state.counters["before_dictation_MiB"] = beforeDictation;
        state.counters["dictation_peak_adds_MiB"] = dictating - beforeDictation;
        state.counters["after_dictation_MiB"] = after - beforeDictation;
        fprintf(stderr,
            "\nresident memory (MiB): before voice wake %.1f; voice wake on %.1f (%+.1f, target at most +45); "
            "before a dictation %.1f; during it %.1f (%+.1f); right after it %.1f (%+.1f); %d s after it ended %.1f "
            "(%+.1f, target within 5) (heard: \"%s\")\n\n",
            base, wakeOn, wakeOn - base, beforeDictation, dictating, dictating - beforeDictation, rightAfter,
            rightAfter - beforeDictation, afterS, after, after - beforeDictation, qPrintable(heard));
        fprintf(stderr,
            "resident memory (MiB) when voice wake hears its trigger (%s): 2 s later %.1f (%+.1f); %d s after that "
            "%.1f (%+.1f)\n\n",
            spotted ? "the open model loaded" : "the open model NOT loaded", triggered, triggered - after, afterS,
            afterTrigger, afterTrigger - after);
        state.counters["after_voice_wake_trigger_MiB"] = afterTrigger - after;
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
