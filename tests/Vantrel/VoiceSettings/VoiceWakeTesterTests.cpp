// The live trigger test: its reports and the voice wake runtime's rules it decides by, on a
// manual clock with a fake recognizer and audio source (no microphone exists in a test run,
// and no real recognizer hears chosen words at chosen moments); one test feeds real speech to
// the real recognizer.

#include "Vantrel/Platform/FakeAudioCaptureSource.h"
#include "Vantrel/Platform/FakeSpeechRecognizer.h"
#include "Vantrel/Platform/PocketSphinxRecognizer.h"
#include "Vantrel/VoiceSettings/VoiceWakeTestCardCopy.h"
#include "Vantrel/VoiceSettings/VoiceWakeTester.h"

#include "../Platform/SpeechTestAudio.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace vantrel;
using State = VoiceWakeTestState;

namespace {

void voiceWakeTesterPump()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

const QStringList triggers { QStringLiteral("vantrel") };

struct VoiceWakeTesterHarness
{
    std::shared_ptr<ManualVoiceWakeClock> clock = std::make_shared<ManualVoiceWakeClock>();
    FakeSpeechRecognizer *recognizer = nullptr;
    FakeAudioCaptureSource *capture = nullptr;
    bool available = true;
    bool permitted = true;
    std::optional<QString> device = QStringLiteral("mic-1");
    QList<State> reports;
    int ears = 0;
    std::unique_ptr<VoiceWakeTester> tester;

    explicit VoiceWakeTesterHarness(const QStringList &phrases = {})
    {
        VoiceWakeTester::Dependencies deps;
        deps.phrases = phrases;
        deps.makeRecognizer = [this, real = !phrases.isEmpty()](const QString &) -> std::unique_ptr<SpeechRecognizer> {
            if (real)
                return std::make_unique<PocketSphinxRecognizer>();
            auto made = std::make_unique<FakeSpeechRecognizer>();
            made->available = available;
            recognizer = made.get();
            return made;
        };
        deps.makeCaptureSource = [this] {
            auto made = std::make_unique<FakeAudioCaptureSource>();
            capture = made.get();
            return made;
        };
        deps.ensurePermissions = [this]() -> QCoro::Task<bool> {
            auto copy = permitted; // a copy: co_return moves from what it names
            co_return copy;
        };
        deps.defaultInputDeviceUID = [this] { return device; };
        deps.aliveInputDeviceUIDs = [] { return QSet<QString> { QStringLiteral("mic-1") }; };
        deps.defaultInputDeviceSummary = [] { return QStringLiteral("defaultInput=Test (mic-1)"); };
        deps.earsOn = [this] { ++ears; };
        deps.earsOff = [this] { --ears; };
        deps.clock = clock;
        tester = std::make_unique<VoiceWakeTester>(std::move(deps));
    }

    std::optional<QString> start()
    {
        std::optional<QString> error = QStringLiteral("not finished");
        test::startTask(
            [](VoiceWakeTester *tester, std::optional<QString> *out, VoiceWakeTesterHarness *h) -> QCoro::Task<void> {
                *out = co_await tester->start(
                    triggers, std::nullopt, std::nullopt, [h](const State &state) { h->reports.append(state); });
            }(tester.get(), &error, this));
        voiceWakeTesterPump();
        return error;
    }
    quint64 run() const { return recognizer ? recognizer->openRun : 0; }
    // A result with word timings: (word, start, end) in seconds.
    void emitTimed(const QList<std::tuple<QString, double, double>> &words, bool isFinal)
    {
        SpeechRecognitionResult result;
        result.runId = run();
        result.isFinal = isFinal;
        QStringList texts;
        for (const auto &[word, start, end] : words) {
            texts << word;
            result.segments.append({ word, int(start * 100), int(end * 100) - 1, 1.0 });
        }
        result.text = texts.join(QLatin1Char(' '));
        if (isFinal)
            Q_EMIT recognizer->finalResult(result);
        else
            Q_EMIT recognizer->partialResult(result);
        voiceWakeTesterPump();
    }
};

} // namespace

TEST(VoiceWakeTester, ReportsListeningThenHearingThenADetectionAfterAPause)
{
    VoiceWakeTesterHarness h;
    ASSERT_EQ(h.start(), std::nullopt);
    EXPECT_EQ(h.reports, QList<State> { State::listening() });
    EXPECT_TRUE(h.capture->running);
    h.recognizer->emitPartial(h.run(), QStringLiteral("hello"));
    voiceWakeTesterPump();
    EXPECT_EQ(h.reports.last(), State::hearing(QStringLiteral("hello")));
    // The gate: the trigger, a pause of 0.45 s or more, a command.
    h.emitTimed({ { QStringLiteral("vantrel"), 0.1, 0.5 }, { QStringLiteral("lights"), 1.1, 1.5 },
                    { QStringLiteral("on"), 1.5, 1.7 } },
        false);
    EXPECT_EQ(h.reports.last(), State::detected(QStringLiteral("lights on")));
    EXPECT_FALSE(h.tester->isRunning());
    EXPECT_EQ(h.ears, 0); // raised and lowered again
    // Late results of the stopped run change nothing.
    h.recognizer->emitFinal(1, QStringLiteral("anything"));
    voiceWakeTesterPump();
    EXPECT_EQ(h.reports.size(), 3);
}

TEST(VoiceWakeTester, DecidesByTheRuntimesRules)
{
    struct Case
    {
        const char *transcript;
        bool isFinal;
        std::optional<QString> immediate;
        std::optional<QString> afterPause;
    };
    const QList<Case> cases {
        { "vantrel", false, std::nullopt, QStringLiteral("vantrel") }, // trigger only: after the pause
        { "vantrel", true, QStringLiteral("vantrel"), QStringLiteral("vantrel") },
        { "vantrel open the door", false, std::nullopt, QStringLiteral("open the door") },
        { "vantrel open the door", true, QStringLiteral("open the door"), QStringLiteral("open the door") },
        { "say vantrel", false, std::nullopt, std::nullopt }, // a trigger not at the start, nothing after
        { "hello there", true, std::nullopt, std::nullopt },
        { "", true, std::nullopt, std::nullopt },
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf8(c.transcript);
        EXPECT_EQ(VoiceWakeTester::immediateDetection(text, {}, c.isFinal, triggers), c.immediate) << c.transcript;
        EXPECT_EQ(VoiceWakeTester::detectionAfterPause(text, triggers), c.afterPause) << c.transcript;
    }
}

TEST(VoiceWakeTester, ATriggerAloneIsDetectedOnlyAfterOneSecondOfQuiet)
{
    VoiceWakeTesterHarness h;
    ASSERT_EQ(h.start(), std::nullopt);
    h.recognizer->emitPartial(h.run(), QStringLiteral("vantrel"));
    voiceWakeTesterPump();
    EXPECT_EQ(h.reports.last(), State::hearing(QStringLiteral("vantrel")));
    h.clock->advance(0.9);
    h.recognizer->emitPartial(h.run(), QStringLiteral("vantrel what")); // newer text: no detection yet
    voiceWakeTesterPump();
    h.clock->advance(0.9);
    voiceWakeTesterPump();
    EXPECT_EQ(h.reports.last().kind, State::Kind::hearing);
    h.clock->advance(0.2);
    voiceWakeTesterPump();
    EXPECT_EQ(h.reports.last(), State::detected(QStringLiteral("what")));
}

TEST(VoiceWakeTester, EndsWithAFailureForFinalResultsWithoutATriggerAndForErrors)
{
    VoiceWakeTesterHarness h;
    ASSERT_EQ(h.start(), std::nullopt);
    h.recognizer->emitFinal(h.run(), QStringLiteral("good morning"));
    voiceWakeTesterPump();
    EXPECT_EQ(h.reports.last(), State::failed(QStringLiteral("No trigger heard: “good morning”")));
    EXPECT_FALSE(h.tester->isRunning());

    h.reports.clear();
    ASSERT_EQ(h.start(), std::nullopt);
    h.tester->finalize(1.5);
    EXPECT_FALSE(h.capture->running);
    h.recognizer->emitFinal(h.run(), QString());
    voiceWakeTesterPump();
    EXPECT_EQ(h.reports,
        (QList<State> {
            State::listening(), State::finalizing(), State::failed(QStringLiteral("No speech detected")) }));

    h.reports.clear();
    ASSERT_EQ(h.start(), std::nullopt);
    h.recognizer->emitError(h.run(), SpeechRecognitionError::Kind::Failed, QStringLiteral("decoder failed"));
    voiceWakeTesterPump();
    EXPECT_EQ(h.reports.last(), State::failed(QStringLiteral("decoder failed")));

    // The finalize deadline and stop() end a run silently.
    h.reports.clear();
    ASSERT_EQ(h.start(), std::nullopt);
    h.tester->finalize(1.5);
    h.clock->advance(1.5);
    voiceWakeTesterPump();
    EXPECT_FALSE(h.tester->isRunning());
    EXPECT_EQ(h.reports, QList<State> { State::listening() });
}

TEST(VoiceWakeTester, StartErrorsAndASecondStart)
{
    VoiceWakeTesterHarness h;
    h.available = false;
    EXPECT_EQ(h.start(), QStringLiteral("Speech recognition unavailable"));
    h.available = true;
    h.permitted = false;
    EXPECT_EQ(h.start(), QStringLiteral("Microphone or speech permission denied"));
    h.permitted = true;
    h.device.reset();
    EXPECT_EQ(h.start(), QStringLiteral("No usable audio input device available"));
    h.device = QStringLiteral("mic-1");
    ASSERT_EQ(h.start(), std::nullopt);
    ASSERT_EQ(h.start(), std::nullopt); // a run is in progress: nothing happens
    EXPECT_EQ(h.reports, QList<State> { State::listening() });
}

TEST(VoiceWakeTestCard, TextsForEachState)
{
    using VoiceWakeTestCardCopy::Copy;
    const QString trigger = QStringLiteral("vantrel");
    const std::optional<QString> glass = QStringLiteral("Glass");
    EXPECT_EQ(VoiceWakeTestCardCopy::make(State::idle(), trigger, std::nullopt),
        (Copy { QStringLiteral("Press Start test, then say \"vantrel\"."),
            QStringLiteral("Pick a Trigger sound below if you want audio confirmation.") }));
    EXPECT_EQ(VoiceWakeTestCardCopy::make(State::idle(), trigger, glass).detail,
        QStringLiteral("When Vantrel hears it, it will play Glass."));
    EXPECT_EQ(VoiceWakeTestCardCopy::make(State::listening(), trigger, std::nullopt),
        (Copy { QStringLiteral("Listening now for \"vantrel\"."),
            QStringLiteral("You'll see a success state here when the wake word is detected.") }));
    EXPECT_EQ(VoiceWakeTestCardCopy::make(State::listening(), trigger, glass).detail,
        QStringLiteral("You should hear Glass as soon as the wake word is detected."));
    EXPECT_EQ(VoiceWakeTestCardCopy::make(State::hearing(QStringLiteral("50% %1 off")), trigger, glass),
        (Copy { QStringLiteral("Heard: 50% %1 off"), QStringLiteral("Expected wake phrase: \"vantrel\".") }));
    EXPECT_EQ(VoiceWakeTestCardCopy::make(State::detected(QStringLiteral("lights on")), trigger, glass),
        (Copy {
            QStringLiteral("Wake word detected."), QStringLiteral("Vantrel heard \"lights on\" and played Glass.") }));
    EXPECT_EQ(VoiceWakeTestCardCopy::make(State::detected(QStringLiteral("lights on")), trigger, std::nullopt).detail,
        QStringLiteral("Vantrel heard \"lights on\"."));
    EXPECT_EQ(VoiceWakeTestCardCopy::make(State::failed(QStringLiteral("Timeout: no trigger heard")), trigger, glass),
        (Copy {
            QStringLiteral("Timeout: no trigger heard"), QStringLiteral("Try again and say \"vantrel\" clearly.") }));
    EXPECT_EQ(VoiceWakeTestCardCopy::make(State::finalizing(), trigger, glass).title,
        QStringLiteral("Still processing your last phrase\u2026"));
}

// Real speech through the real recognizer: the trigger, a pause, the command.
TEST(VoiceWakeTester, HearsASpokenTrigger)
{
    QString error;
    const QByteArray trigger = test::synthesizedSpeech(QStringLiteral("vantrel"), &error);
    const QByteArray command = test::synthesizedSpeech(QStringLiteral("open the pod bay doors"), &error);
    ASSERT_FALSE(trigger.isEmpty() || command.isEmpty()) << error.toStdString();
    VoiceWakeTesterHarness h({ QStringLiteral("vantrel open the pod bay doors"), QStringLiteral("what time is it") });
    ASSERT_EQ(h.start(), std::nullopt);
    const QByteArray audio
        = test::silenceSamples(400) + trigger + test::silenceSamples(700) + command + test::silenceSamples(600);
    constexpr qsizetype chunk = 4096 * 2;
    for (qsizetype at = 0; at < audio.size(); at += chunk)
        h.capture->deliver(audio.mid(at, chunk));
    h.tester->finalize(30);
    const auto ended = [&] {
        return !h.reports.isEmpty()
            && (h.reports.last().kind == State::Kind::detected || h.reports.last().kind == State::Kind::failed);
    };
    ASSERT_TRUE(test::waitUntil(ended, 30000));
    // The gate accepts the trigger as soon as a pause and the first words of the command were
    // heard: the detection names the command as far as it was heard then.
    EXPECT_EQ(h.reports.last().kind, State::Kind::detected);
    const QString heard = h.reports.last().text;
    EXPECT_TRUE(!heard.isEmpty() && QStringLiteral("open the pod bay doors").startsWith(heard)) << heard.toStdString();
}
