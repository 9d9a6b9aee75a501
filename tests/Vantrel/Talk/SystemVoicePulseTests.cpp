// The system voice for real: the app's speaking layer (TalkSystemSpeechSynthesizer over Qt
// TextToSpeech, made on first use as the app makes it) speaks through the Qt speech engine the
// package depends on into a PulseAudio daemon of the test's own, whose null sink's monitor
// shows that speech arrived. Once for a sentence (the chat's read-aloud speaks that way), once
// for a talk-mode reply when the gateway's talk settings have no speech service key, under a
// Turkish locale.
//
// In the talk-mode test the question is handed to the runtime by a fake recognizer and the
// microphone is a fake: what is under test is the spoken reply (the whole spoken road, real
// microphone and recognizer included, is the TalkModePulseAudio test's).
//
// The sound server is chosen when Qt Multimedia is first used in a process, so this suite runs
// in its own process (its own ctest entry sets VANTREL_PULSE_E2E) and shares one daemon among
// its tests; it skips elsewhere, and when the daemon cannot start.

#include "Vantrel/Platform/FakeAudioCaptureSource.h"
#include "Vantrel/Platform/FakeSpeechRecognizer.h"
#include "Vantrel/Platform/MediaBackendChoice.h"
#include "Vantrel/Platform/QtStreamingAudioPlayers.h"
#include "Vantrel/Talk/TalkModeRuntime.h"

#include "VantrelKit/Platform/LazySpeechSynthesizerEngine.h"
#include "VantrelKit/Platform/QtSpeechSynthesizerEngine.h"
#include "VantrelKit/Talk/TalkSystemSpeechSynthesizer.h"

#include "../Platform/PulseSinkMonitor.h"
#include "../StatusItem/DevGatewayFixture.h"
#include "../VoiceOverlay/PulsePipeSource.h"
#include "MissingTool.h"
#include "PulseAudioTools.h"

#include <QTextToSpeech>

using namespace vantrel;
using protocol::AnyCodable;
using test::PulseSinkMonitor;
using test::runVoidTask;
using test::waitUntil;

namespace SystemVoicePulseTests {

// The system voice as the app builds it, with its time limit per utterance tripled: flite takes
// nearly all of the 0.08 s per character the app allows for a short sentence (3.2 of 3.44 s
// here), and a test machine busy with other suites is slower still.
std::unique_ptr<TalkSystemSpeechSynthesizer> makeSystemVoice()
{
    return std::make_unique<TalkSystemSpeechSynthesizer>(
        std::make_unique<LazySpeechSynthesizerEngine>([] { return std::make_unique<QtSpeechSynthesizerEngine>(); }),
        3.0);
}

// Speech at a usual level holds a good share of loud samples: a quarter of a second's worth is
// far more than any click, and less than the shortest sentence here.
constexpr qint64 spokenSamples = PulseSinkMonitor::sampleRate / 4;

class SystemVoicePulseAudio : public test::DevGatewayFixture
{
protected:
    static void SetUpTestSuite()
    {
        if (qEnvironmentVariableIsEmpty("VANTREL_PULSE_E2E")
            || !test::missingPulseAudioTools(test::PulseAudioUse::daemonAndUtilities).isEmpty())
            return;
        pulse = new test::PulsePipeSource();
        if (!pulse->start(&pulseError)) {
            delete pulse;
            pulse = nullptr;
            return;
        }
        MediaBackendChoice::applyForProcess();
        monitor = new PulseSinkMonitor();
        if (!monitor->start(&monitorError)) {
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
            GTEST_SKIP() << "runs in its own process: ctest -R VantrelTests.PulseSystemVoice";
        if (const QString missing = test::missingPulseAudioTools(test::PulseAudioUse::daemonAndUtilities);
            !missing.isEmpty())
            VANTREL_MISSING_TOOL() << missing.toStdString();
        ASSERT_NE(pulse, nullptr) << "PulseAudio could not start: " << pulseError.toStdString();
        ASSERT_NE(monitor, nullptr) << monitorError.toStdString();
        // What a default install must have: the package depends on Qt's flite engine.
        ASSERT_FALSE(QTextToSpeech::availableEngines().isEmpty())
            << "no Qt speech engine is installed (qt6-speech-flite-plugin)";
        test::DevGatewayFixture::SetUp();
    }

    static inline test::PulsePipeSource *pulse = nullptr;
    static inline PulseSinkMonitor *monitor = nullptr;
    static inline QString pulseError;
    static inline QString monitorError;
};

} // namespace SystemVoicePulseTests

using SystemVoicePulseTests::SystemVoicePulseAudio;

TEST_F(SystemVoicePulseAudio, ASentenceIsHeardAndTheSpeakingEndsWithIt)
{
    using namespace SystemVoicePulseTests;
    auto voice = makeSystemVoice();
    bool started = false;
    const qint64 mark = monitor->recordedSamples();
    ASSERT_TRUE(runVoidTask(voice->speak(QStringLiteral("The system voice reads this sentence aloud."), std::nullopt,
                                [&started] { started = true; }),
        60000));
    EXPECT_TRUE(started);
    // The speech reached the sound server by the time speaking ended (what the recorder had
    // under way still comes through).
    EXPECT_TRUE(waitUntil([&] { return monitor->loudSamplesSince(mark) >= spokenSamples; }, 10000))
        << monitor->loudSamplesSince(mark) << " loud samples";
    EXPECT_FALSE(voice->isSpeaking());

    // Stopped mid-sentence, it falls silent and the speaking ends as canceled.
    auto long_
        = voice->speak(QStringLiteral("This is a much longer sentence, which the test stops well before its end, "
                                      "so that the sound server hears only its first words and then silence."));
    auto run = test::startTask(std::move(long_));
    const qint64 before = monitor->recordedSamples();
    ASSERT_TRUE(waitUntil([&] { return monitor->loudSamplesSince(before) >= spokenSamples; }, 20000));
    voice->stop();
    ASSERT_TRUE(waitUntil([&] { return run->done; }, 10000));
    EXPECT_TRUE(run->error != nullptr);
    // A tenth of a second for what was under way, then a third of a second of silence.
    const qint64 stopped = monitor->recordedSamples();
    ASSERT_TRUE(
        waitUntil([&] { return monitor->recordedSamples() - stopped >= PulseSinkMonitor::sampleRate / 10; }, 10000));
    const qint64 afterStop = monitor->recordedSamples();
    ASSERT_TRUE(
        waitUntil([&] { return monitor->recordedSamples() - afterStop >= PulseSinkMonitor::sampleRate / 3; }, 10000));
    EXPECT_EQ(monitor->loudSamplesSince(afterStop), 0);
}

TEST_F(SystemVoicePulseAudio, ATalkModeReplyWithoutASpeechServiceKeyIsSpokenAloud)
{
    using namespace SystemVoicePulseTests;
    // On a Turkish desktop, whose C library lower-cases I to a dotless i: the reply begins "It".
    const test::UserLocale turkish("tr_TR.UTF-8");
    ASSERT_TRUE(turkish.active()) << "tr_TR.UTF-8 is not generated here (scripts/install-deps.sh)";
    gateway->state().chatReplyText = QStringLiteral("It is twelve o'clock, time for lunch.");
    auto voice = makeSystemVoice();
    QtPcmStreamPlayer pcmPlayer;
    QtMp3StreamPlayer mp3Player;
    auto clock = std::make_shared<ManualVoiceWakeClock>();
    FakeSpeechRecognizer *recognizer = nullptr;
    TalkModeRuntime::Dependencies deps = TalkModeRuntime::live(connection.get(), voice.get(), &pcmPlayer, &mp3Player);
    deps.supported = [] { return true; };
    deps.permissionsGranted = [] { return true; };
    deps.localeID = [] { return QStringLiteral("en-US"); };
    deps.makeRecognizer = [&recognizer](const QString &) -> std::unique_ptr<SpeechRecognizer> {
        auto made = std::make_unique<FakeSpeechRecognizer>();
        recognizer = made.get();
        return made;
    };
    deps.makeCaptureSource = [] { return std::make_unique<FakeAudioCaptureSource>(); };
    deps.defaultInputDeviceUID = [] { return std::optional(QStringLiteral("mic-1")); };
    deps.aliveInputDeviceUIDs = [] { return QSet<QString> { QStringLiteral("mic-1") }; };
    deps.watchInputDevices = [](std::function<void()>) { return std::make_unique<QObject>(); };
    deps.clock = clock;
    deps.replyTimeoutSeconds = 3600;
    // No key anywhere: not in the gateway's talk settings, not in the environment.
    deps.environment = [] { return TalkModeGatewayConfigParser::Environment {}; };
    deps.makeSpeechClient = [](const QString &) -> std::unique_ptr<TextToSpeechClient> {
        ADD_FAILURE() << "the hosted speech service was asked without a key";
        return nullptr;
    };
    TalkModeRuntime runtime(std::move(deps));

    ASSERT_TRUE(runVoidTask(runtime.setEnabled(true), 15000));
    ASSERT_EQ(runtime.phase(), TalkModePhase::listening);
    ASSERT_NE(recognizer, nullptr);
    const QString question = QStringLiteral("what time is it");
    QList<SpeechWordSegment> segments;
    for (const QString &word : question.split(u' '))
        segments.append({ word, 0, 10, 0.9 });
    Q_EMIT recognizer->finalResult({ recognizer->openRun, question, segments, true });

    // Past the silence window the question goes out, the history polls find the reply (both on
    // the runtime's clock), and the reply is spoken in real time.
    const qint64 mark = monitor->recordedSamples();
    ASSERT_TRUE(waitUntil(
        [&] {
            if (runtime.phase() != TalkModePhase::speaking)
                clock->advance(0.1);
            return monitor->loudSamplesSince(mark) >= spokenSamples;
        },
        60000))
        << "phase " << talkModePhaseName(runtime.phase()).toStdString() << ", " << monitor->loudSamplesSince(mark)
        << " loud samples";
    EXPECT_EQ(requestsOf(QStringLiteral("chat.send")), 1);
    EXPECT_TRUE(lastParams(QStringLiteral("chat.send"))
                    .find(QStringLiteral("message"))
                    ->asString()
                    .endsWith(QStringLiteral("\n\n") + question));

    // The reply ends, and talk mode listens again.
    ASSERT_TRUE(waitUntil([&] { return !runtime.isTurnRunning(); }, 60000));
    EXPECT_EQ(runtime.phase(), TalkModePhase::listening);
    EXPECT_TRUE(runtime.isRecognizing());
    ASSERT_TRUE(runVoidTask(runtime.setEnabled(false)));
}
