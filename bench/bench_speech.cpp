// The speech recognizer on real speech: espeak-ng says a few sentences (resampled to 16 kHz),
// the pocketsphinx backend decodes them fed in 4096-sample buffers as a microphone would hand
// them over. Reported: the real-time factor (decoding time / audio length; below 1 keeps up
// with a live microphone), for the open dictation model and for a small phrase grammar, and
// the model's one-time load.

#include "BenchLogging.h"
#include "Vantrel/Platform/PocketSphinxRecognizer.h"

#include "BenchSupport.h"
#include "SpeechTestAudio.h"

#include <QElapsedTimer>

namespace {

using namespace vantrel;

const QString kSentences = QStringLiteral(
    "what time is it. open the pod bay doors. turn off the lights in the kitchen. remind me to call my sister "
    "tomorrow morning.");

const QByteArray &sample()
{
    static const QByteArray audio
        = test::silenceSamples(300) + test::synthesizedSpeech(kSentences) + test::silenceSamples(500);
    return audio;
}

double decode(PocketSphinxRecognizer &recognizer, const SpeechRunOptions &options)
{
    bool done = false;
    QObject context;
    QObject::connect(
        &recognizer, &SpeechRecognizer::finalResult, &context, [&](const SpeechRecognitionResult &) { done = true; });
    QObject::connect(&recognizer, &SpeechRecognizer::runFailed, &context,
        [&](quint64, const SpeechRecognitionError &) { done = true; });
    QElapsedTimer timer;
    timer.start();
    const quint64 run = recognizer.startRun(options);
    constexpr qsizetype chunk = 4096 * 2;
    for (qsizetype at = 0; at < sample().size(); at += chunk)
        recognizer.appendAudio(run, sample().mid(at, chunk));
    recognizer.finishRun(run);
    bench::spinUntil([&] { return done; });
    return double(timer.nsecsElapsed()) / 1e9;
}

void runFactor(benchmark::State &state, const SpeechRunOptions &options)
{
    PocketSphinxRecognizer recognizer;
    decode(recognizer, options); // loads the model
    const double audioSeconds = double(sample().size()) / 2 / SpeechRecognizer::sampleRate;
    double total = 0;
    int runs = 0;
    for (auto _ : state) {
        const double seconds = decode(recognizer, options);
        state.SetIterationTime(seconds);
        total += seconds;
        ++runs;
    }
    state.counters["audio_s"] = audioSeconds;
    state.counters["rtf"] = total / runs / audioSeconds;
}

void BM_OpenModelRealTimeFactor(benchmark::State &state)
{
    runFactor(state, {});
}

void BM_GrammarRealTimeFactor(benchmark::State &state)
{
    SpeechRunOptions options;
    options.phrases = { QStringLiteral("what time is it"), QStringLiteral("open the pod bay doors"),
        QStringLiteral("turn off the lights in the kitchen"), QStringLiteral("hey vantrel") };
    runFactor(state, options);
}

void BM_ModelLoad(benchmark::State &state)
{
    for (auto _ : state) {
        PocketSphinxRecognizer recognizer;
        bool loaded = false;
        QObject::connect(&recognizer, &PocketSphinxRecognizer::loaded, &recognizer, [&](bool) { loaded = true; });
        QElapsedTimer timer;
        timer.start();
        recognizer.preload();
        bench::spinUntil([&] { return loaded; });
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
}

BENCHMARK(BM_OpenModelRealTimeFactor)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GrammarRealTimeFactor)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelLoad)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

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
