// The dictation engine's state machine, with a fake recognizer and audio source (no microphone
// exists in a test run; the real pocketsphinx backend has its own tests with real audio), and
// once with the real audio path, which finds no input device here.

#include "Vantrel/Dictation/InlineSpeechRecognizer.h"
#include "Vantrel/Platform/AudioInputDeviceObserver.h"
#include "Vantrel/Platform/FakeAudioCaptureSource.h"
#include "Vantrel/Platform/FakeSpeechRecognizer.h"
#include "Vantrel/Platform/SpeechLocale.h"

#include "../Config/ConfigTestSupport.h"
#include "TestSupport.h"

#include "VantrelKit/Async/AsyncPromise.h"

#include <QAudioDevice>
#include <QLocale>
#include <QMediaDevices>
#include <QPointer>

#include <gtest/gtest.h>

using namespace vantrel;
using vantrel::test::LogRecorder;
using Kind = SpeechRecognitionError::Kind;

namespace {

const QString kLabel = QStringLiteral("ai.vantrel::InlineSpeech");

struct Harness
{
    bool permission = true;
    std::shared_ptr<AsyncPromise<bool>> heldPermission; // when set, permission waits for it
    QString locale;
    QStringList askedLocales;
    bool haveRecognizer = true;
    int recognizersMade = 0;
    FakeSpeechRecognizer *recognizer = nullptr;
    FakeAudioCaptureSource *capture = nullptr;
    int capturesMade = 0;
    std::optional<QString> defaultDevice = QStringLiteral("mic-1");
    QSet<QString> alive { QStringLiteral("mic-1") };
    AudioCaptureSource::DeviceFormat format { 48000.0, 2 };
    QString captureStartError;
    std::optional<std::chrono::milliseconds> releaseDelay;

    QStringList transcripts;
    QList<bool> activeChanges;

    std::unique_ptr<InlineSpeechRecognizer> make()
    {
        InlineSpeechRecognizer::Dependencies deps;
        deps.ensurePermissions = [this](bool) -> QCoro::Task<bool> {
            if (heldPermission) {
                auto held = heldPermission;
                co_return co_await held->wait();
            }
            auto copy = permission; // a copy: co_return moves from what it names
            co_return copy;
        };
        deps.localeIdentifier = [this] { return locale; };
        deps.makeRecognizer = [this](const QString &id) -> std::unique_ptr<SpeechRecognizer> {
            askedLocales << id;
            if (!haveRecognizer)
                return nullptr;
            ++recognizersMade;
            auto fake = std::make_unique<FakeSpeechRecognizer>();
            recognizer = fake.get();
            return fake;
        };
        deps.makeCaptureSource = [this] {
            auto fake = std::make_unique<FakeAudioCaptureSource>();
            fake->format = format;
            fake->startError = captureStartError;
            capture = fake.get();
            ++capturesMade;
            return fake;
        };
        deps.defaultInputDeviceUID = [this] { return defaultDevice; };
        deps.aliveInputDeviceUIDs = [this] { return alive; };
        deps.defaultInputDeviceSummary = [] { return QStringLiteral("defaultInput=Test Mic (mic-1)"); };
        deps.restartDelay = std::chrono::milliseconds(0);
        if (releaseDelay)
            deps.releaseDelay = *releaseDelay;
        return std::make_unique<InlineSpeechRecognizer>(std::move(deps));
    }

    void start(InlineSpeechRecognizer &engine)
    {
        engine.start([this](const QString &t) { transcripts << t; }, [this](bool a) { activeChanges << a; });
    }
};

class InlineSpeechRecognizerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (auto *recorder = LogRecorder::instance())
            recorder->clear();
    }
    static QStringList logs()
    {
        auto *recorder = LogRecorder::instance();
        return recorder ? recorder->lines(kLabel) : QStringList();
    }
    static bool logged(const QString &line) { return !LogRecorder::instance() || logs().contains(line); }
};

} // namespace

TEST_F(InlineSpeechRecognizerTest, CombinedTranscriptJoinsTrimmedParts)
{
    struct Case
    {
        QString committed, live, expected;
    };
    const Case cases[] = {
        { QStringLiteral("  hello \n"), QStringLiteral("\tworld  "), QStringLiteral("hello world") },
        { QStringLiteral("hello"), QStringLiteral("   "), QStringLiteral("hello") },
        { QString(), QStringLiteral(" world\n"), QStringLiteral("world") },
        { QStringLiteral(" \n"), QStringLiteral(""), QString() },
        { QStringLiteral("a  b"), QStringLiteral("c"), QStringLiteral("a  b c") },
    };
    for (const Case &c : cases)
        EXPECT_EQ(InlineSpeechRecognizer::combinedTranscript(c.committed, c.live), c.expected)
            << c.committed.toStdString();
}

TEST_F(InlineSpeechRecognizerTest, RecoverableErrors)
{
    EXPECT_TRUE(InlineSpeechRecognizer::isRecoverableRecognitionError({ Kind::NoSpeech, QStringLiteral("x") }));
    EXPECT_TRUE(InlineSpeechRecognizer::isRecoverableRecognitionError(
        { Kind::Failed, QStringLiteral("  No Speech DETECTED\n") }));
    EXPECT_FALSE(InlineSpeechRecognizer::isRecoverableRecognitionError({ Kind::Failed, QStringLiteral("no speech") }));
    EXPECT_FALSE(InlineSpeechRecognizer::isRecoverableRecognitionError({ Kind::Unavailable, QStringLiteral("gone") }));
}

TEST_F(InlineSpeechRecognizerTest, CapturesAndDeliversGrowingTranscript)
{
    Harness h;
    auto engine = h.make();
    h.start(*engine);
    EXPECT_EQ(h.activeChanges, QList<bool> { true });
    ASSERT_TRUE(test::waitUntil([&] { return engine->isCapturing(); }));
    EXPECT_TRUE(h.capture->running);
    EXPECT_EQ(h.recognizer->runs.size(), 1);
    EXPECT_EQ(h.recognizer->runs.at(0).silenceLimitFrames, 300);
    EXPECT_TRUE(logged(QStringLiteral("info: Audio format: 48000.0Hz, 2ch")));
    EXPECT_TRUE(logged(QStringLiteral("info: Audio engine started successfully")));

    // Buffers go to the current run untouched.
    h.capture->deliver(QByteArray(320, '\1'));
    ASSERT_EQ(h.recognizer->audio.size(), 1);
    EXPECT_EQ(h.recognizer->audio.at(0).first, 1u);

    h.recognizer->emitPartial(1, QStringLiteral("hello"));
    h.recognizer->emitPartial(1, QStringLiteral("hello there"));
    // A final result is delivered like a partial one; the capture goes on.
    h.recognizer->emitFinal(1, QStringLiteral("hello there friend"));
    EXPECT_EQ(h.transcripts,
        (QStringList { QStringLiteral("hello"), QStringLiteral("hello there"), QStringLiteral("hello there friend") }));
    EXPECT_TRUE(engine->isActive());
    EXPECT_TRUE(engine->isCapturing());

    engine->stop();
    EXPECT_EQ(h.activeChanges, (QList<bool> { true, false }));
    EXPECT_FALSE(engine->isActive());
    EXPECT_FALSE(engine->isCapturing());
    EXPECT_TRUE(engine->committedTranscript().isEmpty());
    EXPECT_TRUE(engine->liveTranscript().isEmpty());
    EXPECT_EQ(h.recognizer->cancelled, QList<quint64> { 1 });
    EXPECT_TRUE(logged(QStringLiteral("info: Stopped")));
}

// The speech model is large: it goes a while after a stop and is loaded again by the next
// start; a start within that while keeps it.
TEST_F(InlineSpeechRecognizerTest, TheRecognizerIsReleasedAWhileAfterAStop)
{
    Harness h;
    h.releaseDelay = std::chrono::milliseconds(0);
    auto engine = h.make();
    h.start(*engine);
    ASSERT_TRUE(test::waitUntil([&] { return engine->isCapturing(); }));
    QPointer<FakeSpeechRecognizer> first = h.recognizer;
    engine->stop();
    h.start(*engine); // at once: the same recognizer
    ASSERT_TRUE(test::waitUntil([&] { return engine->isCapturing(); }));
    EXPECT_EQ(h.recognizersMade, 1);
    EXPECT_TRUE(first);

    engine->stop();
    EXPECT_TRUE(test::waitUntil([&] { return first.isNull(); }));
    h.start(*engine);
    ASSERT_TRUE(test::waitUntil([&] { return engine->isCapturing(); }));
    EXPECT_EQ(h.recognizersMade, 2);
}

TEST_F(InlineSpeechRecognizerTest, SecondStartKeepsFirstCallersCallbacks)
{
    Harness h;
    auto engine = h.make();
    h.start(*engine);
    ASSERT_TRUE(test::waitUntil([&] { return engine->isCapturing(); }));
    QStringList other;
    QList<bool> otherActive;
    engine->start([&](const QString &t) { other << t; }, [&](bool a) { otherActive << a; });
    EXPECT_TRUE(logged(QStringLiteral("info: Already active, ignoring start()")));
    h.recognizer->emitPartial(1, QStringLiteral("mine"));
    engine->stop();
    EXPECT_EQ(h.transcripts, QStringList { QStringLiteral("mine") });
    EXPECT_TRUE(other.isEmpty());
    EXPECT_TRUE(otherActive.isEmpty());
    EXPECT_EQ(h.activeChanges, (QList<bool> { true, false }));
}

TEST_F(InlineSpeechRecognizerTest, PermissionRefusedEndsWithWarning)
{
    Harness h;
    h.permission = false;
    auto engine = h.make();
    h.start(*engine);
    ASSERT_TRUE(test::waitUntil([&] { return !engine->isActive(); }));
    EXPECT_EQ(h.activeChanges, (QList<bool> { true, false }));
    EXPECT_EQ(h.capturesMade, 0);
    EXPECT_TRUE(logged(QStringLiteral("warning: Microphone or speech recognition permission denied")));
}

TEST_F(InlineSpeechRecognizerTest, StopWhilePermissionIsAskedStartsNothingLater)
{
    Harness h;
    h.heldPermission = AsyncPromise<bool>::create();
    auto engine = h.make();
    h.start(*engine);
    engine->stop();
    h.heldPermission->resolve(true);
    test::runPastArmedTimers({ engine.get() });
    QCoreApplication::processEvents();
    EXPECT_EQ(h.capturesMade, 0);
    EXPECT_EQ(h.activeChanges, (QList<bool> { true, false }));

    // A new start after a stale permission answer works on its own answer.
    h.heldPermission = AsyncPromise<bool>::create();
    h.start(*engine);
    h.heldPermission->resolve(true);
    ASSERT_TRUE(test::waitUntil([&] { return engine->isCapturing(); }));
    EXPECT_EQ(h.capturesMade, 1);
    engine->stop();
}

TEST_F(InlineSpeechRecognizerTest, StartFailuresStopWithTheirLog)
{
    struct Case
    {
        const char *name;
        std::function<void(Harness &)> setUp;
        QString log;
        QString problem;
    };
    const Case cases[] = {
        { "no recognizer", [](Harness &h) { h.haveRecognizer = false; },
            QStringLiteral("error: Speech recognizer not available"),
            QStringLiteral("Dictation is not available: no speech recognition model for German (Germany) is "
                           "installed.") },
        { "no default device", [](Harness &h) { h.defaultDevice.reset(); },
            QStringLiteral("error: No usable audio input device available (defaultInput=Test Mic (mic-1))"),
            QStringLiteral("Dictation can't listen: no usable audio input device available.") },
        { "device not alive", [](Harness &h) { h.alive.clear(); },
            QStringLiteral("error: No usable audio input device available (defaultInput=Test Mic (mic-1))"),
            QStringLiteral("Dictation can't listen: no usable audio input device available.") },
        { "no rate",
            [](Harness &h) {
                h.format = { 0.0, 1 };
            },
            QStringLiteral("error: Invalid audio format: rate=0.0 ch=1"),
            QStringLiteral("Dictation can't listen: the audio input offers no usable format.") },
        { "no channels",
            [](Harness &h) {
                h.format = { 44100.0, 0 };
            },
            QStringLiteral("error: Invalid audio format: rate=44100.0 ch=0"),
            QStringLiteral("Dictation can't listen: the audio input offers no usable format.") },
        { "engine start", [](Harness &h) { h.captureStartError = QStringLiteral("busy"); },
            QStringLiteral("error: Audio engine start failed: busy"), QStringLiteral("Dictation can't listen: busy") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (auto *recorder = LogRecorder::instance())
            recorder->clear();
        Harness h;
        h.locale = QStringLiteral("de-DE");
        c.setUp(h);
        auto engine = h.make();
        h.start(*engine);
        ASSERT_TRUE(test::waitUntil([&] { return !engine->isActive(); }));
        EXPECT_EQ(h.activeChanges, (QList<bool> { true, false }));
        EXPECT_TRUE(logged(c.log)) << logs().join(u'\n').toStdString();
        EXPECT_EQ(engine->problem(), c.problem);
        EXPECT_FALSE(engine->isCapturing());
    }
}

TEST_F(InlineSpeechRecognizerTest, LocaleComesFromSettingsOrTheSystem)
{
    Harness h;
    h.locale = QStringLiteral("de-DE");
    auto engine = h.make();
    h.start(*engine);
    ASSERT_TRUE(test::waitUntil([&] { return engine->isCapturing(); }));
    EXPECT_EQ(h.askedLocales, QStringList { QStringLiteral("de-DE") });
    engine->stop();

    Harness system;
    auto other = system.make();
    system.start(*other);
    ASSERT_TRUE(test::waitUntil([&] { return other->isCapturing(); }));
    // The system's language; under the C locale (LANG unset) English, named for the user.
    const QString expected = SpeechLocale::resolve(QString());
    EXPECT_EQ(system.askedLocales, QStringList { expected });
    EXPECT_NE(expected, QStringLiteral("C"));
    EXPECT_EQ(other->language(), SpeechLocale::displayName(expected));
    other->stop();
}

TEST_F(InlineSpeechRecognizerTest, SilenceRestartsAndKeepsTextInFront)
{
    Harness h;
    auto engine = h.make();
    h.start(*engine);
    ASSERT_TRUE(test::waitUntil([&] { return engine->isCapturing(); }));
    h.recognizer->emitFinal(1, QStringLiteral(" first part "));
    h.recognizer->emitError(1, Kind::NoSpeech, SpeechRecognitionError::noSpeechMessage());
    EXPECT_TRUE(logged(QStringLiteral("info: Recognition timed out on silence; restarting inline capture")));
    EXPECT_EQ(engine->committedTranscript(), QStringLiteral("first part"));
    EXPECT_FALSE(engine->isCapturing());
    EXPECT_TRUE(engine->isRestartPending());
    EXPECT_EQ(h.transcripts.size(), 1); // nothing delivered at the restart itself

    ASSERT_TRUE(test::waitUntil([&] { return engine->isCapturing(); }));
    EXPECT_EQ(h.capturesMade, 2);
    EXPECT_EQ(h.recognizersMade, 1); // the decoder is reused
    EXPECT_EQ(h.recognizer->runs.size(), 2);
    h.recognizer->emitPartial(2, QStringLiteral("second"));
    EXPECT_EQ(h.transcripts.constLast(), QStringLiteral("first part second"));
    // Restarts are not reported.
    EXPECT_EQ(h.activeChanges, QList<bool> { true });
    engine->stop();
}

TEST_F(InlineSpeechRecognizerTest, StaleReportsOfAnEndedRunAreIgnored)
{
    Harness h;
    auto engine = h.make();
    h.start(*engine);
    ASSERT_TRUE(test::waitUntil([&] { return engine->isCapturing(); }));
    h.recognizer->emitPartial(1, QStringLiteral("hello"));
    h.recognizer->emitError(1, Kind::NoSpeech, SpeechRecognitionError::noSpeechMessage());
    ASSERT_TRUE(test::waitUntil([&] { return engine->isCapturing(); }));

    // A late partial of run 1 cannot duplicate the committed "hello".
    h.recognizer->emitPartial(1, QStringLiteral("hello"));
    EXPECT_TRUE(engine->liveTranscript().isEmpty());
    // A late error of run 1 cannot stop the newer capture.
    h.recognizer->emitError(1, Kind::Failed, QStringLiteral("late failure"));
    EXPECT_TRUE(engine->isActive());
    EXPECT_TRUE(engine->isCapturing());
    h.recognizer->emitPartial(2, QStringLiteral("world"));
    EXPECT_EQ(h.transcripts, (QStringList { QStringLiteral("hello"), QStringLiteral("hello world") }));
    engine->stop();
}

TEST_F(InlineSpeechRecognizerTest, OtherErrorsStopAndLateOnesDoNothing)
{
    Harness h;
    auto engine = h.make();
    h.start(*engine);
    ASSERT_TRUE(test::waitUntil([&] { return engine->isCapturing(); }));
    h.recognizer->emitPartial(1, QStringLiteral("kept"));
    h.recognizer->emitError(1, Kind::Failed, QStringLiteral("decoder broke"));
    EXPECT_TRUE(logged(QStringLiteral("error: Recognition error: decoder broke")));
    EXPECT_FALSE(engine->isActive());
    EXPECT_EQ(h.activeChanges, (QList<bool> { true, false }));
    EXPECT_EQ(h.transcripts, QStringList { QStringLiteral("kept") });

    // After stop: a recoverable error does not restart, nothing is called.
    h.recognizer->emitError(1, Kind::NoSpeech, SpeechRecognitionError::noSpeechMessage());
    test::runPastArmedTimers({ engine.get() });
    EXPECT_FALSE(engine->isActive());
    EXPECT_EQ(h.capturesMade, 1);
    EXPECT_EQ(h.activeChanges, (QList<bool> { true, false }));
}

TEST_F(InlineSpeechRecognizerTest, StopWhileRestartingCancelsTheRestart)
{
    Harness h;
    auto engine = h.make();
    h.start(*engine);
    ASSERT_TRUE(test::waitUntil([&] { return engine->isCapturing(); }));
    h.recognizer->emitError(1, Kind::NoSpeech, SpeechRecognitionError::noSpeechMessage());
    ASSERT_TRUE(engine->isRestartPending());
    engine->stop();
    test::runPastArmedTimers({ engine.get() });
    EXPECT_EQ(h.capturesMade, 1);
    EXPECT_FALSE(engine->isCapturing());
}

TEST_F(InlineSpeechRecognizerTest, DeviceLossStops)
{
    Harness h;
    auto engine = h.make();
    h.start(*engine);
    ASSERT_TRUE(test::waitUntil([&] { return engine->isCapturing(); }));
    h.capture->fail(QStringLiteral("unplugged"));
    EXPECT_FALSE(engine->isActive());
    EXPECT_EQ(h.activeChanges, (QList<bool> { true, false }));
}

TEST_F(InlineSpeechRecognizerTest, StopWhenIdleCallsNothingButLogs)
{
    Harness h;
    auto engine = h.make();
    engine->stop();
    EXPECT_TRUE(h.activeChanges.isEmpty());
    EXPECT_TRUE(logged(QStringLiteral("info: Stopped")));
}

TEST_F(InlineSpeechRecognizerTest, RealAudioPathWithoutAnInputDeviceStops)
{
    if (!QMediaDevices::defaultAudioInput().isNull())
        GTEST_SKIP() << "this machine has an audio input";
    auto deps = InlineSpeechRecognizer::live();
    deps.ensurePermissions = [](bool) -> QCoro::Task<bool> { co_return true; };
    deps.localeIdentifier = [] { return QStringLiteral("en-US"); };
    InlineSpeechRecognizer engine(std::move(deps));
    QList<bool> active;
    engine.start([](const QString &) {}, [&](bool a) { active << a; });
    ASSERT_TRUE(test::waitUntil([&] { return !engine.isActive(); }));
    EXPECT_EQ(active, (QList<bool> { true, false }));
    EXPECT_TRUE(logged(QStringLiteral("error: No usable audio input device available (defaultInput=unknown)")))
        << logs().join(u'\n').toStdString();
}
