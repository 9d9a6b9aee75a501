// Talk mode's turn loop against the development gateway on loopback ("talk.config",
// "chat.send", "chat.history", "talk.mode"), on a manual clock. Recognition and speech output
// are fakes: no microphone or speakers exist in a test run, and no real recognizer can be made
// to hear chosen words at chosen moments. The system voice is the real wrapper over a fake
// engine, so its cancellation and completion rules are the shipped ones.

#include "Vantrel/Platform/FakeAudioCaptureSource.h"
#include "Vantrel/Platform/FakeSpeechRecognizer.h"
#include "Vantrel/Talk/TalkModeController.h"
#include "Vantrel/Talk/TalkModeRuntime.h"
#include "Vantrel/Talk/TalkOverlayController.h"

#include "VantrelKit/Async/AsyncPromise.h"
#include "VantrelKit/Platform/FakeSpeechSynthesizerEngine.h"
#include "VantrelKit/Talk/TalkSystemSpeechSynthesizer.h"

#include "../StatusItem/DevGatewayFixture.h"
#include "TestSupport.h"

#include <QDateTime>
#include <QPointer>
#include <QtEndian>

using namespace vantrel;
using protocol::AnyCodable;
using test::runVoidTask;
using test::waitUntil;

namespace {

// A player that plays nothing: it records the stream and ends when the test says.
class FakePcmPlayer final : public QObject, public PCMStreamingAudioPlaying
{
public:
    QList<double> rates;
    std::shared_ptr<AsyncPromise<StreamingPlaybackResult>> pending;
    QCoro::Task<StreamingPlaybackResult> play(std::shared_ptr<StreamingAudioChunks>, double sampleRate) override
    {
        rates << sampleRate;
        pending = AsyncPromise<StreamingPlaybackResult>::create();
        auto waiting = pending;
        co_return co_await waiting->wait();
    }
    std::optional<double> stop() override
    {
        if (!pending || pending->isSettled())
            return std::nullopt;
        pending->resolve({ false, 3.4 });
        return 3.4;
    }
};

class FakeMp3Player final : public QObject, public StreamingAudioPlaying
{
public:
    int plays = 0;
    QCoro::Task<StreamingPlaybackResult> play(std::shared_ptr<StreamingAudioChunks>) override
    {
        ++plays;
        co_return StreamingPlaybackResult { false, std::nullopt };
    }
    std::optional<double> stop() override { return std::nullopt; }
};

class NoChunks final : public StreamingAudioChunks
{
public:
    QCoro::Task<std::optional<QByteArray>> next() override { co_return std::nullopt; }
};

class FakeSpeechClient final : public TextToSpeechClient
{
public:
    QList<std::pair<QString, TextToSpeechRequest>> *requests;
    QList<TextToSpeechVoice> voices;
    std::shared_ptr<StreamingAudioChunks> streamSynthesize(
        const QString &voiceId, const TextToSpeechRequest &request) override
    {
        requests->append({ voiceId, request });
        return std::make_shared<NoChunks>();
    }
    QCoro::Task<QList<TextToSpeechVoice>> listVoices() override
    {
        auto copy = voices; // a copy: co_return moves from what it names
        co_return copy;
    }
};

class TalkRuntime : public test::DevGatewayFixture
{
protected:
    void SetUp() override
    {
        test::DevGatewayFixture::SetUp();
        engine = new FakeSpeechSynthesizerEngine();
        systemVoice
            = std::make_unique<TalkSystemSpeechSynthesizer>(std::unique_ptr<SpeechSynthesizerEngine>(engine), 1.0);
    }
    void TearDown() override
    {
        controller.reset();
        runtime.reset();
        test::DevGatewayFixture::TearDown();
    }

    void make()
    {
        TalkModeRuntime::Dependencies deps;
        deps.supported = [] { return true; };
        deps.permissionsGranted = [this] { return granted; };
        deps.localeID = [] { return QStringLiteral("en-US"); };
        deps.makeRecognizer = [this](const QString &) -> std::unique_ptr<SpeechRecognizer> {
            auto made = std::make_unique<FakeSpeechRecognizer>();
            recognizer = made.get();
            return made;
        };
        deps.makeCaptureSource = [this]() -> std::unique_ptr<AudioCaptureSource> {
            auto made = std::make_unique<FakeAudioCaptureSource>();
            made->startError = captureError;
            capture = made.get();
            ++capturesMade;
            return made;
        };
        deps.defaultInputDeviceUID = [this] { return device; };
        deps.aliveInputDeviceUIDs = [this] { return alive; };
        deps.watchInputDevices = [this](std::function<void()> onChange) -> std::unique_ptr<QObject> {
            auto watch = std::make_unique<QObject>();
            inputWatch = watch.get();
            inputsChanged = std::move(onChange);
            return watch;
        };
        deps.clock = clock;
        deps.gateway = connection.get();
        deps.visibleSession.isChatPanelVisible = [this] { return panelVisible; };
        deps.visibleSession.chatPanelSessionKey = [this] { return panelKey; };
        deps.visibleSession.mainWindowSessionKey = [] { return std::nullopt; };
        deps.environment = [this] { return environment; };
        deps.setSeamColor = [this](const std::optional<QString> &hex) { seam = hex; };
        deps.updatePhase = [this](TalkModePhase phase) {
            phases << talkModePhaseName(phase);
            if (controller)
                controller->updatePhase(phase);
        };
        deps.updateLevel = [this](double level) { overlay.updateLevel(level); };
        deps.reportProblem = [this](const QString &problem) { overlay.updateNotice(problem); };
        deps.makeSpeechClient = [this](const QString &key) -> std::unique_ptr<TextToSpeechClient> {
            keys << key;
            auto client = std::make_unique<FakeSpeechClient>();
            client->requests = &requests;
            client->voices = { { QStringLiteral("first-voice-id"), QStringLiteral("Ada") } };
            return client;
        };
        deps.pcmPlayer = &pcm;
        deps.mp3Player = &mp3;
        deps.systemVoice = systemVoice.get();
        deps.replyTimeoutSeconds = 30;
        runtime = std::make_unique<TalkModeRuntime>(std::move(deps));
        controller = std::make_unique<TalkModeController>(
            TalkModeController::Dependencies { &overlay, runtime.get(), [] { return true; }, {},
                [this](bool enabled, QString phase) -> QCoro::Task<void> {
                    co_await connection->talkMode(enabled, phase);
                } });
    }

    void speak(const QString &text, bool final = false, double confidence = 0.9)
    {
        QList<SpeechWordSegment> segments;
        for (const QString &word : text.split(u' '))
            segments.append({ word, 0, 10, confidence });
        const SpeechRecognitionResult result { recognizer->openRun, text, segments, final };
        if (final)
            Q_EMIT recognizer->finalResult(result);
        else
            Q_EMIT recognizer->partialResult(result);
    }

    // Runs the loop while moving the manual clock on, until the predicate holds.
    bool advanceUntil(const std::function<bool()> &done, double step = 0.1)
    {
        return waitUntil(
            [&] {
                if (done())
                    return true;
                clock->advance(step);
                return done();
            },
            8000);
    }

    void setTalkConfig(AnyCodable::Object talk) { gateway->state().config[QStringLiteral("talk")] = std::move(talk); }

    std::shared_ptr<ManualVoiceWakeClock> clock = std::make_shared<ManualVoiceWakeClock>();
    FakeSpeechRecognizer *recognizer = nullptr;
    FakeAudioCaptureSource *capture = nullptr;
    int capturesMade = 0;
    QString captureError;
    std::optional<QString> device = QStringLiteral("mic-1");
    QSet<QString> alive { QStringLiteral("mic-1") };
    // What the permission check finds: on Linux, whether any input device is listed.
    bool granted = true;
    // The system's device notifications, delivered while the runtime watches them (Qt's
    // device list here has nothing to plug in or out).
    QPointer<QObject> inputWatch;
    std::function<void()> inputsChanged;
    void notifyInputsChanged()
    {
        if (inputWatch)
            inputsChanged();
    }
    bool panelVisible = false;
    std::optional<QString> panelKey;
    TalkModeGatewayConfigParser::Environment environment;
    std::optional<QString> seam;
    QStringList phases;
    QStringList keys;
    QList<std::pair<QString, TextToSpeechRequest>> requests;
    FakePcmPlayer pcm;
    FakeMp3Player mp3;
    FakeSpeechSynthesizerEngine *engine = nullptr;
    std::unique_ptr<TalkSystemSpeechSynthesizer> systemVoice;
    TalkOverlayController overlay;
    std::unique_ptr<TalkModeRuntime> runtime;
    std::unique_ptr<TalkModeController> controller;
};

} // namespace

TEST_F(TalkRuntime, SpokenQuestionIsSentRepliedSpokenAndListeningResumes)
{
    gateway->state().chatReplyAfterHistoryPolls = 2;
    gateway->state().chatReplyText = QStringLiteral("It is noon.");
    gateway->state().config[QStringLiteral("ui")]
        = AnyCodable::Object { { QStringLiteral("seamColor"), QStringLiteral(" #112233 ") } };
    make();
    ASSERT_TRUE(runVoidTask(controller->setEnabled(true)));
    EXPECT_EQ(runtime->phase(), TalkModePhase::listening);
    EXPECT_TRUE(runtime->isRecognizing());
    EXPECT_EQ(seam, QStringLiteral("#112233"));
    EXPECT_TRUE(overlay.model().isVisible);

    speak(QStringLiteral("what time is it"));
    clock->advance(0.6);
    EXPECT_EQ(runtime->phase(), TalkModePhase::listening); // inside the silence window
    clock->advance(0.4);
    EXPECT_EQ(runtime->phase(), TalkModePhase::thinking);
    EXPECT_FALSE(runtime->isRecognizing()); // nothing is heard while waiting

    // No key: the system voice speaks the reply found on the gateway's timeline.
    ASSERT_TRUE(advanceUntil([&] { return !engine->utterances().isEmpty(); }));
    EXPECT_EQ(engine->utterances().last().text, QStringLiteral("It is noon."));
    const AnyCodable sent = lastParams(QStringLiteral("chat.send"));
    EXPECT_EQ(sent.find(QStringLiteral("sessionKey"))->asString(), QStringLiteral("agent:main:main"));
    EXPECT_EQ(sent.find(QStringLiteral("thinking"))->asString(), QStringLiteral("low"));
    EXPECT_TRUE(sent.find(QStringLiteral("message"))
                    ->asString()
                    .startsWith(QStringLiteral("Talk Mode active. Reply in a concise, spoken tone.")));
    EXPECT_TRUE(sent.find(QStringLiteral("message"))->asString().endsWith(QStringLiteral("\n\nwhat time is it")));
    EXPECT_GE(requestsOf(QStringLiteral("chat.history")), 2);
    EXPECT_EQ(runtime->phase(), TalkModePhase::speaking);
    EXPECT_TRUE(runtime->isRecognizing()); // barge-in can be heard

    engine->reportFinished(engine->current());
    ASSERT_TRUE(waitUntil([&] { return !runtime->isTurnRunning(); }));
    EXPECT_EQ(runtime->phase(), TalkModePhase::listening);
    EXPECT_TRUE(runtime->isRecognizing());
    ASSERT_TRUE(waitUntil([&] { return gateway->state().talkMode.has_value(); }));
    EXPECT_GE(requestsOf(QStringLiteral("talk.config")), 2); // at start and before the turn

    ASSERT_TRUE(runVoidTask(controller->setEnabled(false)));
    EXPECT_EQ(runtime->phase(), TalkModePhase::idle);
    EXPECT_FALSE(runtime->isRecognizing());
}

TEST_F(TalkRuntime, VisibleChatPanelSessionReceivesTheUtterance)
{
    panelVisible = true;
    panelKey = QStringLiteral("agent:main:panel");
    make();
    ASSERT_TRUE(runVoidTask(runtime->setEnabled(true)));
    speak(QStringLiteral("hello there"), true);
    clock->advance(1.0);
    ASSERT_TRUE(advanceUntil([&] { return requestsOf(QStringLiteral("chat.send")) == 1; }));
    EXPECT_EQ(lastParams(QStringLiteral("chat.send")).find(QStringLiteral("sessionKey"))->asString(), *panelKey);
    ASSERT_TRUE(advanceUntil([&] { return !engine->utterances().isEmpty(); }));
    runVoidTask(runtime->setEnabled(false));
}

TEST_F(TalkRuntime, SwitchedOffWhileStartingNeverOpensTheMicrophone)
{
    gateway->setReplyDelay(QStringLiteral("talk.config"), 200);
    make();
    auto starting = runtime->setEnabled(true);
    ASSERT_TRUE(runVoidTask(runtime->setEnabled(false)));
    ASSERT_TRUE(runVoidTask(std::move(starting)));
    EXPECT_EQ(capturesMade, 0);
    EXPECT_EQ(runtime->phase(), TalkModePhase::idle);
}

TEST_F(TalkRuntime, NoInputDeviceReportsIdleAndReEnablingListens)
{
    device.reset();
    make();
    ASSERT_TRUE(runVoidTask(runtime->setEnabled(true)));
    EXPECT_EQ(runtime->phase(), TalkModePhase::idle);
    EXPECT_FALSE(runtime->isRecognizing());
    EXPECT_EQ(phases.last(), QStringLiteral("idle"));
    // The overlay says why, in the voice settings' words.
    EXPECT_EQ(
        overlay.model().notice, QStringLiteral("Talk Mode can't listen: no usable audio input device available."));
    runVoidTask(runtime->setEnabled(false));
    EXPECT_EQ(overlay.model().notice, QString());
    device = QStringLiteral("mic-1");
    ASSERT_TRUE(runVoidTask(runtime->setEnabled(true)));
    EXPECT_EQ(runtime->phase(), TalkModePhase::listening);
    EXPECT_EQ(overlay.model().notice, QString());
    runVoidTask(runtime->setEnabled(false));
}

TEST_F(TalkRuntime, NoInputDeviceListedSaysSoBeforeAnythingStarts)
{
    // Linux has no microphone permission: what the check misses is an input device.
    granted = false;
    device.reset();
    alive.clear();
    make();
    ASSERT_TRUE(runVoidTask(runtime->setEnabled(true)));
    EXPECT_FALSE(runtime->isRecognizing());
    EXPECT_EQ(capturesMade, 0);
    EXPECT_EQ(runtime->problem(), TalkModeRuntime::noInputDeviceProblem());
    EXPECT_EQ(
        overlay.model().notice, QStringLiteral("Talk Mode can't listen: no usable audio input device available."));
    runVoidTask(runtime->setEnabled(false));
}

TEST_F(TalkRuntime, EngineStartFailureReportsIdle)
{
    captureError = QStringLiteral("device busy");
    make();
    ASSERT_TRUE(runVoidTask(runtime->setEnabled(true)));
    EXPECT_EQ(runtime->phase(), TalkModePhase::idle);
    EXPECT_FALSE(runtime->isRecognizing());
    EXPECT_EQ(runtime->problem(), QStringLiteral("Talk Mode can't listen: device busy"));
    runVoidTask(runtime->setEnabled(false));
}

TEST_F(TalkRuntime, ListeningFollowsTheDefaultInputOnceABurstOfChangesSettles)
{
    make();
    ASSERT_TRUE(runVoidTask(runtime->setEnabled(true)));
    EXPECT_EQ(runtime->inputDeviceUID(), QStringLiteral("mic-1"));
    FakeAudioCaptureSource *first = capture;

    // Another input comes and goes; the default stays: nothing moves.
    alive << QStringLiteral("usb-2");
    notifyInputsChanged();
    clock->advance(TalkModeRuntime::inputChangeSettleSeconds);
    EXPECT_EQ(capturesMade, 1);

    // A headset arrives and becomes the default: three notifications, one restart.
    speak(QStringLiteral("half an utter"));
    alive << QStringLiteral("headset-3");
    device = QStringLiteral("headset-3");
    notifyInputsChanged();
    clock->advance(0.1);
    notifyInputsChanged();
    clock->advance(0.1);
    notifyInputsChanged();
    clock->advance(TalkModeRuntime::inputChangeSettleSeconds - 0.05);
    EXPECT_EQ(capturesMade, 1);
    clock->advance(0.05);
    EXPECT_EQ(capturesMade, 2);
    EXPECT_FALSE(first == capture);
    EXPECT_TRUE(capture->running);
    EXPECT_EQ(runtime->inputDeviceUID(), QStringLiteral("headset-3"));
    EXPECT_EQ(runtime->phase(), TalkModePhase::listening);
    EXPECT_TRUE(runtime->lastTranscript().isEmpty()); // the old input's words are not sent

    // The headset is pulled and no input is left: idle, microphone closed.
    alive.remove(QStringLiteral("headset-3"));
    alive.remove(QStringLiteral("usb-2"));
    alive.remove(QStringLiteral("mic-1"));
    device.reset();
    notifyInputsChanged();
    clock->advance(TalkModeRuntime::inputChangeSettleSeconds);
    EXPECT_EQ(runtime->phase(), TalkModePhase::idle);
    EXPECT_FALSE(runtime->isRecognizing());
    EXPECT_FALSE(capture->running);
    runVoidTask(runtime->setEnabled(false));
}

TEST_F(TalkRuntime, AnInputArrivingAfterAStartWithoutOneStartsListening)
{
    device.reset();
    make();
    ASSERT_TRUE(runVoidTask(runtime->setEnabled(true)));
    EXPECT_EQ(runtime->phase(), TalkModePhase::idle);
    device = QStringLiteral("mic-1");
    notifyInputsChanged();
    clock->advance(TalkModeRuntime::inputChangeSettleSeconds);
    EXPECT_EQ(runtime->phase(), TalkModePhase::listening);
    EXPECT_TRUE(runtime->isRecognizing());
    EXPECT_EQ(phases.last(), QStringLiteral("listening"));

    // The loop runs as after any start: an utterance goes out.
    speak(QStringLiteral("hello there"), true);
    ASSERT_TRUE(advanceUntil([&] { return requestsOf(QStringLiteral("chat.send")) == 1; }));
    runVoidTask(runtime->setEnabled(false));
}

// Changes that must not open or move the microphone.
TEST_F(TalkRuntime, InputChangesMoveNothingWhileStartingPausedInATurnOrOff)
{
    struct Case
    {
        const char *name;
        std::function<void()> act;
        int captures; // made in all, once the clock has moved on
        TalkModePhase phase;
    };
    const auto switchToMic2 = [this] {
        alive << QStringLiteral("mic-2");
        device = QStringLiteral("mic-2");
        notifyInputsChanged();
    };
    const QList<Case> cases = {
        // The start itself tries the new default; its failure is not retried by the change.
        { "during start-up",
            [&] {
                gateway->setReplyDelay(QStringLiteral("talk.config"), 100);
                captureError = QStringLiteral("device busy");
                auto starting = runtime->setEnabled(true);
                switchToMic2();
                ASSERT_TRUE(runVoidTask(std::move(starting)));
            },
            1, TalkModePhase::idle },
        { "switched off before the change settles",
            [&] {
                ASSERT_TRUE(runVoidTask(runtime->setEnabled(true)));
                switchToMic2();
                ASSERT_TRUE(runVoidTask(runtime->setEnabled(false)));
            },
            1, TalkModePhase::idle },
        { "after talk mode is off",
            [&] {
                ASSERT_TRUE(runVoidTask(runtime->setEnabled(true)));
                ASSERT_TRUE(runVoidTask(runtime->setEnabled(false)));
                EXPECT_TRUE(inputWatch.isNull());
                switchToMic2();
            },
            1, TalkModePhase::idle },
        { "off and on again before the change settles",
            [&] {
                ASSERT_TRUE(runVoidTask(runtime->setEnabled(true)));
                switchToMic2();
                ASSERT_TRUE(runVoidTask(runtime->setEnabled(false)));
                captureError = QStringLiteral("device busy");
                ASSERT_TRUE(runVoidTask(runtime->setEnabled(true)));
            },
            2, TalkModePhase::idle },
        { "paused",
            [&] {
                ASSERT_TRUE(runVoidTask(runtime->setEnabled(true)));
                ASSERT_TRUE(runVoidTask(runtime->setPaused(true)));
                switchToMic2();
            },
            1, TalkModePhase::listening },
        { "while the turn waits for the reply",
            [&] {
                gateway->state().chatReplyAfterHistoryPolls = 1000;
                ASSERT_TRUE(runVoidTask(runtime->setEnabled(true)));
                speak(QStringLiteral("what time is it"), true);
                ASSERT_TRUE(advanceUntil([&] { return requestsOf(QStringLiteral("chat.send")) == 1; }));
                switchToMic2();
            },
            1, TalkModePhase::thinking },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        capturesMade = 0;
        captureError.clear();
        device = QStringLiteral("mic-1");
        alive = { QStringLiteral("mic-1") };
        make();
        c.act();
        clock->advance(1.0);
        EXPECT_EQ(capturesMade, c.captures);
        EXPECT_EQ(runtime->phase(), c.phase);
        runVoidTask(runtime->setEnabled(false));
        controller.reset();
        runtime.reset();
        gateway->setReplyDelay(QStringLiteral("talk.config"), 0);
    }
}

// The recognizer hears the audio around speech energy only: a quiet room is held back (its
// last half second kept), speech and the pause after it go through, and a long quiet stops
// the feed again.
TEST_F(TalkRuntime, TheRecognizerHearsOnlyTheAudioAroundSpeech)
{
    make();
    ASSERT_TRUE(runVoidTask(runtime->setEnabled(true)));
    const auto block = [](qint16 amplitude) {
        QByteArray pcm(1600 * 2, Qt::Uninitialized); // 100 ms
        for (int i = 0; i < 1600; ++i)
            qToLittleEndian<qint16>(i % 2 ? amplitude : qint16(-amplitude), pcm.data() + 2 * i);
        return pcm;
    };
    const auto heardBytes = [this] {
        qsizetype bytes = 0;
        for (const auto &[run, pcm] : recognizer->audio)
            bytes += pcm.size();
        return bytes;
    };
    const QByteArray quiet = block(8); // about -72 dBFS, under the lowest speech threshold
    const QByteArray loud = block(6000);

    for (int i = 0; i < 20; ++i) {
        Q_EMIT capture->audioAvailable(quiet);
        clock->advance(0.1);
    }
    EXPECT_EQ(heardBytes(), 0);

    // Speech: the last half second of the quiet goes first, then the speech itself.
    Q_EMIT capture->audioAvailable(loud);
    ASSERT_EQ(recognizer->audio.size(), 2);
    EXPECT_EQ(recognizer->audio.at(0).second, quiet.repeated(5));
    EXPECT_EQ(recognizer->audio.at(1).second, loud);
    EXPECT_EQ(recognizer->audio.at(0).first, recognizer->openRun);

    // The pause after speech still goes through, until it has lasted a while.
    const qsizetype afterSpeech = heardBytes();
    clock->advance(0.1);
    Q_EMIT capture->audioAvailable(quiet);
    EXPECT_EQ(heardBytes(), afterSpeech + quiet.size());
    clock->advance(TalkSpeechInput::recognizerQuietSeconds);
    Q_EMIT capture->audioAvailable(quiet);
    Q_EMIT capture->audioAvailable(quiet);
    EXPECT_EQ(heardBytes(), afterSpeech + quiet.size());
    runVoidTask(runtime->setEnabled(false));
}

TEST_F(TalkRuntime, PauseStopsListeningAndResumeRestartsIt)
{
    make();
    ASSERT_TRUE(runVoidTask(runtime->setEnabled(true)));
    ASSERT_TRUE(runVoidTask(runtime->setPaused(true)));
    EXPECT_FALSE(runtime->isRecognizing());
    speak(QStringLiteral("ignored words"));
    EXPECT_TRUE(runtime->lastTranscript().isEmpty());
    ASSERT_TRUE(runVoidTask(runtime->setPaused(false)));
    EXPECT_TRUE(runtime->isRecognizing());
    EXPECT_EQ(runtime->phase(), TalkModePhase::listening);
    runVoidTask(runtime->setEnabled(false));
}

TEST_F(TalkRuntime, StaleRecognitionResultsAndEmptyFinalsSendNothing)
{
    make();
    ASSERT_TRUE(runVoidTask(runtime->setEnabled(true)));
    const quint64 oldRun = recognizer->openRun;
    runtime->handleRecognition(
        { QStringLiteral("old words"), true, false, std::nullopt, runtime->recognitionGeneration() - 1 });
    EXPECT_TRUE(runtime->lastTranscript().isEmpty());
    speak(QStringLiteral("some words"));
    speak(QString(), true); // a final with no text clears the utterance
    clock->advance(2.0);
    EXPECT_EQ(runtime->phase(), TalkModePhase::listening);
    EXPECT_EQ(requestsOf(QStringLiteral("chat.send")), 0);
    EXPECT_EQ(recognizer->openRun, oldRun);
    runVoidTask(runtime->setEnabled(false));
}

TEST_F(TalkRuntime, HostedVoiceStreamsPcmAndTheUsersVoiceStopsIt)
{
    setTalkConfig({ { QStringLiteral("apiKey"), QStringLiteral("secret-key") },
        { QStringLiteral("voiceAliases"),
            AnyCodable::Object { { QStringLiteral("Nova"), QStringLiteral("nova-voice-0001") } } } });
    gateway->state().chatReplyText = QStringLiteral("{\"voice\":\"NOVA\",\"once\":true}\nThe weather is fine today.");
    make();
    ASSERT_TRUE(runVoidTask(runtime->setEnabled(true)));
    speak(QStringLiteral("how is the weather"));
    clock->advance(1.0);
    ASSERT_TRUE(advanceUntil([&] { return !pcm.rates.isEmpty(); }));
    EXPECT_EQ(pcm.rates.last(), 44100.0);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].first, QStringLiteral("nova-voice-0001"));
    EXPECT_EQ(requests[0].second.text, QStringLiteral("The weather is fine today."));
    EXPECT_EQ(requests[0].second.outputFormat, QStringLiteral("pcm_44100"));
    EXPECT_EQ(requests[0].second.modelId, QStringLiteral("eleven_v3"));
    EXPECT_EQ(keys.value(0), QStringLiteral("secret-key"));
    EXPECT_EQ(runtime->phase(), TalkModePhase::speaking);
    EXPECT_EQ(runtime->currentVoiceId(), std::nullopt); // a once-only voice changes nothing

    // An echo of the reply does not interrupt; the user's own words do.
    speak(QStringLiteral("weather is fine"));
    EXPECT_EQ(runtime->phase(), TalkModePhase::speaking);
    speak(QStringLiteral("stop please"));
    EXPECT_EQ(runtime->phase(), TalkModePhase::listening);
    EXPECT_EQ(runtime->lastInterruptedAtSeconds(), 3.4);
    ASSERT_TRUE(waitUntil([&] { return !runtime->isTurnRunning(); }));
    EXPECT_EQ(mp3.plays, 0);

    // The next prompt names the interruption, once.
    gateway->state().chatReplyText = QStringLiteral("Sure.");
    speak(QStringLiteral("go on"));
    clock->advance(1.0);
    ASSERT_TRUE(advanceUntil([&] { return requestsOf(QStringLiteral("chat.send")) == 2; }));
    EXPECT_TRUE(lastParams(QStringLiteral("chat.send"))
                    .find(QStringLiteral("message"))
                    ->asString()
                    .contains(QStringLiteral("Assistant speech interrupted at 3.4s.")));
    ASSERT_TRUE(advanceUntil([&] { return pcm.rates.size() == 2; }));
    pcm.pending->resolve({ true, std::nullopt });
    ASSERT_TRUE(waitUntil([&] { return !runtime->isTurnRunning(); }));
    EXPECT_EQ(runtime->lastInterruptedAtSeconds(), std::nullopt);
    runVoidTask(runtime->setEnabled(false));
}

TEST_F(TalkRuntime, FailedPcmPlaybackRetriesMp3ThenFallsBackToTheSystemVoice)
{
    setTalkConfig({ { QStringLiteral("apiKey"), QStringLiteral("k") } });
    make();
    ASSERT_TRUE(runVoidTask(runtime->setEnabled(true)));
    speak(QStringLiteral("tell me a joke"));
    clock->advance(1.0);
    ASSERT_TRUE(advanceUntil([&] { return !pcm.rates.isEmpty(); }));
    // No voice configured: the account's first voice is taken and kept.
    EXPECT_EQ(requests.value(0).first, QStringLiteral("first-voice-id"));
    EXPECT_EQ(runtime->fallbackVoiceId(), QStringLiteral("first-voice-id"));
    pcm.pending->resolve({ false, std::nullopt });
    ASSERT_TRUE(advanceUntil([&] { return !engine->utterances().isEmpty(); }));
    EXPECT_EQ(mp3.plays, 1);
    EXPECT_EQ(requests.value(1).second.outputFormat, QStringLiteral("mp3_44100"));
    engine->reportFinished(engine->current());
    ASSERT_TRUE(waitUntil([&] { return !runtime->isTurnRunning(); }));
    EXPECT_EQ(runtime->phase(), TalkModePhase::listening);
    runVoidTask(runtime->setEnabled(false));
}

TEST_F(TalkRuntime, TheAccountsFirstVoiceServesEveryTurnAConfiguredVoiceCannot)
{
    // "nobody" is neither an alias nor a voice id: every turn falls back to the account's voice.
    setTalkConfig(
        { { QStringLiteral("apiKey"), QStringLiteral("k") }, { QStringLiteral("voiceId"), QStringLiteral("nobody") } });
    gateway->state().chatReplyText = QStringLiteral("Fine.");
    make();
    ASSERT_TRUE(runVoidTask(runtime->setEnabled(true)));
    for (int turn = 1; turn <= 3; ++turn) {
        speak(QStringLiteral("question %1").arg(turn));
        clock->advance(1.0);
        ASSERT_TRUE(advanceUntil([&] { return pcm.rates.size() == turn; })) << "turn " << turn;
        pcm.pending->resolve({ true, std::nullopt });
        ASSERT_TRUE(waitUntil([&] { return !runtime->isTurnRunning(); })) << "turn " << turn;
        ASSERT_EQ(requests.size(), turn);
        EXPECT_EQ(requests.last().first, QStringLiteral("first-voice-id")) << "turn " << turn;
        EXPECT_EQ(runtime->fallbackVoiceId(), QStringLiteral("first-voice-id")) << "turn " << turn;
    }
    runVoidTask(runtime->setEnabled(false));
}

TEST_F(TalkRuntime, SwitchedOffWhileWaitingForTheReplySpeaksNothing)
{
    gateway->state().chatReplyAfterHistoryPolls = 3;
    make();
    ASSERT_TRUE(runVoidTask(runtime->setEnabled(true)));
    speak(QStringLiteral("a question"));
    clock->advance(1.0);
    ASSERT_TRUE(advanceUntil([&] { return requestsOf(QStringLiteral("chat.history")) >= 1; }));
    ASSERT_TRUE(runVoidTask(runtime->setEnabled(false)));
    ASSERT_TRUE(advanceUntil([&] { return !runtime->isTurnRunning(); }));
    EXPECT_TRUE(engine->utterances().isEmpty());
    EXPECT_EQ(runtime->phase(), TalkModePhase::idle);
    EXPECT_FALSE(runtime->isRecognizing());
}

TEST_F(TalkRuntime, TurnEndingWhilePausedLeavesIdleSoResumeListens)
{
    make();
    ASSERT_TRUE(runVoidTask(runtime->setEnabled(true)));
    speak(QStringLiteral("a question"));
    clock->advance(1.0);
    ASSERT_TRUE(runVoidTask(runtime->setPaused(true)));
    ASSERT_TRUE(advanceUntil([&] { return !engine->utterances().isEmpty(); }));
    engine->reportFinished(engine->current());
    ASSERT_TRUE(waitUntil([&] { return !runtime->isTurnRunning(); }));
    EXPECT_EQ(runtime->phase(), TalkModePhase::idle);
    EXPECT_FALSE(runtime->isRecognizing());
    ASSERT_TRUE(runVoidTask(runtime->setPaused(false)));
    EXPECT_EQ(runtime->phase(), TalkModePhase::listening);
    EXPECT_TRUE(runtime->isRecognizing());
    runVoidTask(runtime->setEnabled(false));
}

TEST(TalkRuntimeRules, ReplyIsTheFirstAssistantTextAfterTheTurnsMessage)
{
    auto msg = [](const char *role, const QString &text, double ts) {
        return AnyCodable(AnyCodable::Object { { QStringLiteral("role"), QString::fromUtf8(role) },
            { QStringLiteral("content"),
                AnyCodable::Array { AnyCodable::Object {
                    { QStringLiteral("type"), QStringLiteral("text") }, { QStringLiteral("text"), text } } } },
            { QStringLiteral("timestamp"), ts } });
    };
    const double since = 1700000000;
    // The gateway stamps by its own clock (here 30 s behind ours, with an older reply stamped
    // ahead): the reply is found after the turn's own message, not by comparing stamps.
    const QList<AnyCodable> waiting { msg("user", QStringLiteral("earlier"), since - 10),
        msg("assistant", QStringLiteral("old"), since + 60), msg("user", QStringLiteral("prompt"), since - 30) };
    EXPECT_EQ(TalkModeRuntime::replyAfter(waiting, QStringLiteral("prompt"), since), std::nullopt);
    QList<AnyCodable> answered = waiting;
    answered.append(msg("assistant", QString(), since - 29));
    answered.append(msg("assistant", QStringLiteral(" new "), since - 28));
    EXPECT_EQ(TalkModeRuntime::replyAfter(answered, QStringLiteral("prompt"), since), QStringLiteral("new"));
    // Without the turn's message: by time, with half a second of slack, seconds or ms.
    const QList<AnyCodable> byTime { msg("assistant", QStringLiteral("close"), since - 0.4) };
    EXPECT_EQ(TalkModeRuntime::replyAfter(byTime, QStringLiteral("other"), since), QStringLiteral("close"));
    const QList<AnyCodable> tooOld { msg("assistant", QStringLiteral("close"), since - 0.6) };
    EXPECT_EQ(TalkModeRuntime::replyAfter(tooOld, QStringLiteral("other"), since), std::nullopt);
    const QList<AnyCodable> ms { msg("assistant", QStringLiteral("ms"), since * 1000 - 400) };
    EXPECT_EQ(TalkModeRuntime::replyAfter(ms, QStringLiteral("other"), since), QStringLiteral("ms"));
}
