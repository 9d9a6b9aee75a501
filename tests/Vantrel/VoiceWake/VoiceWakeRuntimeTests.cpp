// The voice wake runtime's state machine: detection, capture, hand-over and restarts, on a
// manual clock, with a fake recognizer and audio source (no microphone exists in a test run
// and no real recognizer can be made to hear chosen words at chosen moments; the pocketsphinx
// backend has its own tests with real audio).

#include "Vantrel/Platform/FakeAudioCaptureSource.h"
#include "Vantrel/Platform/FakeSpeechRecognizer.h"
#include "Vantrel/Platform/PocketSphinxRecognizer.h"
#include "Vantrel/VoiceWake/VoiceWakeRuntime.h"

#include "../Platform/SpeechTestAudio.h"
#include "TestSupport.h"

#include <QtEndian>

#include <gtest/gtest.h>

using namespace vantrel;

namespace {

struct RuntimeHarness
{
    std::shared_ptr<ManualVoiceWakeClock> clock = std::make_shared<ManualVoiceWakeClock>();
    FakeSpeechRecognizer *recognizer = nullptr;
    FakeAudioCaptureSource *capture = nullptr;
    int recognizersMade = 0;
    bool permitted = true;
    std::optional<QString> defaultDevice = QStringLiteral("mic-1");
    QStringList events;
    QStringList finalLens;
    QList<std::pair<QString, QString>> chimes; // reason, name
    QStringList forwarded;
    QStringList sunk; // final texts handed to the voice session
    QList<VoiceWakeChime> sessionChimes;
    QList<VoiceOverlayText> partials;
    QList<std::optional<QUuid>> dismissals;
    QList<QUuid> tokens;
    int earsOn = 0;
    int earsOff = 0;
    std::unique_ptr<VoiceWakeRuntime> runtime;

    // With `phrases`, the real pocketsphinx recognizer listening for them.
    explicit RuntimeHarness(const QStringList &phrases = {})
    {
        VoiceWakeRuntime::Dependencies deps;
        deps.phrases = phrases;
        deps.supported = [] { return true; };
        deps.permissionsGranted = [this] { return permitted; };
        deps.makeRecognizer = [this, real = !phrases.isEmpty()](const QString &) -> std::unique_ptr<SpeechRecognizer> {
            ++recognizersMade;
            if (real)
                return std::make_unique<PocketSphinxRecognizer>();
            auto made = std::make_unique<FakeSpeechRecognizer>();
            recognizer = made.get();
            return made;
        };
        deps.makeCaptureSource = [this] {
            auto made = std::make_unique<FakeAudioCaptureSource>();
            capture = made.get();
            return made;
        };
        deps.defaultInputDeviceUID = [this] { return defaultDevice; };
        deps.aliveInputDeviceUIDs = [] { return QSet<QString> { QStringLiteral("mic-1") }; };
        deps.defaultInputDeviceSummary = [] { return QStringLiteral("defaultInput=Test (mic-1)"); };
        deps.playChime = [this](const VoiceWakeChime &chime, const QString &reason) {
            chimes.append({ reason, chime.name });
        };
        deps.earsOn = [this] { ++earsOn; };
        deps.earsOff = [this] { ++earsOff; };
        deps.forward = [this](QString text) -> QCoro::Task<VoiceWakeForwarder::ForwardResult> {
            forwarded << text;
            co_return VoiceWakeForwarder::ForwardResult { true, {} };
        };
        deps.diagnostics = [this](const QString &event, const std::map<QString, QString> &fields) {
            events << event;
            if (const auto it = fields.find(QStringLiteral("finalLen")); it != fields.end())
                finalLens << it->second;
        };
        deps.clock = clock;
        runtime = std::make_unique<VoiceWakeRuntime>(std::move(deps));
    }

    // A voice session that records what the runtime tells it.
    void useSessions()
    {
        VoiceWakeRuntime::SessionHooks hooks;
        hooks.start = [this](const QString &, const VoiceOverlayText &) {
            tokens << QUuid::createUuid();
            return tokens.constLast();
        };
        hooks.updatePartial = [this](const QUuid &token, const QString &, const VoiceOverlayText &styled) {
            if (token == tokens.constLast())
                partials << styled;
        };
        hooks.finalize = [this](const QUuid &token, const QString &text, const VoiceWakeChime &chime) {
            EXPECT_EQ(token, tokens.constLast());
            if (!text.isEmpty())
                sunk << text;
            sessionChimes << chime;
        };
        hooks.dismiss = [this](const std::optional<QUuid> &token) { dismissals << token; };
        runtime->setSessionHooks(std::move(hooks));
    }

    static VoiceWakeRuntime::Settings settings(bool enabled = true)
    {
        VoiceWakeRuntime::Settings s;
        s.enabled = enabled;
        s.config.triggers = { QStringLiteral("vantrel") };
        s.config.triggerChime = VoiceWakeChime::system(QStringLiteral("Glass"));
        s.config.sendChime = VoiceWakeChime::system(QStringLiteral("Pop"));
        return s;
    }

    quint64 run() const { return recognizer ? recognizer->openRun : 0; }

    void partial(const QList<SpeechWordSegment> &words)
    {
        QStringList text;
        for (const auto &w : words)
            text << w.word;
        Q_EMIT recognizer->partialResult({ run(), text.join(QLatin1Char(' ')), words, false });
    }
    void partialText(const QString &text) { Q_EMIT recognizer->partialResult({ run(), text, {}, false }); }
    void finalText(const QString &text) { Q_EMIT recognizer->finalResult({ run(), text, {}, true }); }
};

SpeechWordSegment word(const char *text, double start, double end)
{
    return { QString::fromUtf8(text), int(start * 100 + 0.5), int(end * 100 + 0.5) - 1, 0.9 };
}

QByteArray tone(double amplitude, int samples = 1600)
{
    QByteArray pcm(samples * 2, Qt::Uninitialized);
    for (int i = 0; i < samples; ++i) {
        const qint16 v = qint16((i % 2 ? 1 : -1) * amplitude * 32767);
        qToLittleEndian<qint16>(v, pcm.data() + 2 * i);
    }
    return pcm;
}

} // namespace

TEST(VoiceWakeRuntime, GateMatchCapturesTheCommandAndSendsItAfterSilence)
{
    RuntimeHarness h;
    h.useSessions();
    h.runtime->refresh(RuntimeHarness::settings());
    ASSERT_TRUE(h.runtime->isListening());
    EXPECT_EQ(h.events, (QStringList { QStringLiteral("stopped"), QStringLiteral("started") }));
    // The trigger's word is known to the recognizer before the run.
    EXPECT_TRUE(std::any_of(h.recognizer->words.cbegin(), h.recognizer->words.cend(),
        [](const auto &w) { return w.first == QLatin1String("vantrel"); }));

    h.partial({ word("vantrel", 0, 0.4), word("open", 1.0, 1.3) });
    ASSERT_TRUE(h.runtime->isCapturing());
    EXPECT_EQ(h.chimes.value(0), (std::pair { QStringLiteral("voicewake.trigger"), QStringLiteral("Glass") }));
    EXPECT_EQ(h.earsOn, 1);
    h.clock->advance(0.5);
    h.partial({ word("vantrel", 0, 0.4), word("open", 1.0, 1.3), word("mail", 1.35, 1.7) });
    EXPECT_EQ(h.runtime->volatileTranscript(), QStringLiteral("open mail"));
    h.clock->advance(0.8);
    EXPECT_TRUE(h.runtime->isCapturing()); // 0.8 s since the last words
    h.clock->advance(0.3);
    EXPECT_FALSE(h.runtime->isCapturing());
    EXPECT_EQ(h.sunk, QStringList { QStringLiteral("open mail") });
    EXPECT_TRUE(h.forwarded.isEmpty());
    // The session plays the send chime when it sends.
    EXPECT_EQ(h.chimes.size(), 1);
    EXPECT_EQ(h.sessionChimes, QList<VoiceWakeChime> { VoiceWakeChime::system(QStringLiteral("Pop")) });
    // The live text: the tail dimmed until a final result fixes it.
    ASSERT_FALSE(h.partials.isEmpty());
    EXPECT_EQ(h.partials.constLast(), VoiceOverlayText::makeAttributed(QString(), QStringLiteral("open mail"), false));
    EXPECT_EQ(h.earsOff, 1);
    EXPECT_EQ(h.finalLens, QStringList { QStringLiteral("9") });
    EXPECT_FALSE(h.runtime->isListening());

    h.clock->advance(0.2);
    EXPECT_TRUE(h.runtime->isListening());
    EXPECT_EQ(h.events,
        (QStringList { QStringLiteral("stopped"), QStringLiteral("started"), QStringLiteral("beginCapture"),
            QStringLiteral("finalizeCapture"), QStringLiteral("stopped"), QStringLiteral("started") }));
    EXPECT_EQ(h.recognizersMade, 1); // the model is loaded once
}

TEST(VoiceWakeRuntime, WithoutAVoiceSessionTheForwarderSends)
{
    RuntimeHarness h;
    h.runtime->refresh(RuntimeHarness::settings());
    h.partial({ word("vantrel", 0, 0.4), word("lights", 1.0, 1.3), word("off", 1.35, 1.6) });
    h.clock->advance(1.2);
    EXPECT_EQ(h.forwarded, QStringList { QStringLiteral("lights off") });
    EXPECT_EQ(h.chimes.value(1), (std::pair { QStringLiteral("voicewake.send"), QStringLiteral("Pop") }));
}

TEST(VoiceWakeRuntime, StoppingTakesTheCapturesSessionDownAndPushToTalkKeepsIt)
{
    RuntimeHarness h;
    h.useSessions();
    h.runtime->refresh(RuntimeHarness::settings());
    EXPECT_EQ(h.dismissals, QList<std::optional<QUuid>> { std::nullopt }); // no session: the overlay goes
    h.partial({ word("vantrel", 0, 0.4), word("open", 1.0, 1.3) });
    ASSERT_EQ(h.tokens.size(), 1);
    EXPECT_EQ(h.runtime->overlayToken(), h.tokens.constFirst());
    h.runtime->refresh(RuntimeHarness::settings(false));
    EXPECT_EQ(h.dismissals.constLast(), std::optional<QUuid>(h.tokens.constFirst()));
    EXPECT_FALSE(h.runtime->overlayToken());
    EXPECT_TRUE(h.sunk.isEmpty());

    h.runtime->refresh(RuntimeHarness::settings());
    h.partial({ word("vantrel", 0, 0.4), word("open", 1.0, 1.3) });
    const auto before = h.dismissals.size();
    h.runtime->pauseForPushToTalk();
    EXPECT_EQ(h.dismissals.size(), before);
    EXPECT_FALSE(h.runtime->overlayToken());
}

TEST(VoiceWakeRuntime, TriggerOnlyPauseBeginsAnEmptyCaptureThatEndsAfterFourSeconds)
{
    RuntimeHarness h;
    h.useSessions();
    h.runtime->refresh(RuntimeHarness::settings());
    h.finalText(QStringLiteral("Vantrel"));
    EXPECT_FALSE(h.runtime->isCapturing());
    h.clock->advance(0.25);
    ASSERT_TRUE(h.runtime->isCapturing());
    // The run that ended with the final result was replaced: the capture hears the rest.
    ASSERT_NE(h.run(), 0u);
    h.clock->advance(3.9);
    EXPECT_TRUE(h.runtime->isCapturing());
    h.clock->advance(0.2);
    EXPECT_FALSE(h.runtime->isCapturing());
    EXPECT_TRUE(h.sunk.isEmpty()); // nothing to send, and no send chime
    EXPECT_EQ(h.sessionChimes, QList<VoiceWakeChime> { VoiceWakeChime::none() }); // the session ends itself
    EXPECT_EQ(h.chimes.size(), 1);
    EXPECT_EQ(h.finalLens, QStringList { QStringLiteral("0") });
}

TEST(VoiceWakeRuntime, TriggerOnlyCaptureTakesTheCommandFromTheNextRun)
{
    RuntimeHarness h;
    h.useSessions();
    h.runtime->refresh(RuntimeHarness::settings());
    h.finalText(QStringLiteral("vantrel"));
    h.clock->advance(0.25);
    ASSERT_TRUE(h.runtime->isCapturing());
    h.partialText(QStringLiteral("what time"));
    h.finalText(QStringLiteral("what time is it"));
    EXPECT_EQ(h.runtime->committedTranscript(), QStringLiteral("what time is it"));
    h.clock->advance(0.2); // the run ended: a new one goes on listening
    // Listening only spots the triggers; the run that carries the command hears everything.
    ASSERT_GE(h.recognizer->runs.size(), 2);
    EXPECT_EQ(h.recognizer->runs.first().spottingPhrases, QStringList { QStringLiteral("vantrel") });
    EXPECT_TRUE(h.recognizer->runs.last().spottingPhrases.isEmpty());
    h.partialText(QStringLiteral("in tokyo"));
    EXPECT_EQ(h.runtime->volatileTranscript(), QStringLiteral(" in tokyo"));
    h.clock->advance(1.2);
    EXPECT_EQ(h.sunk, QStringList { QStringLiteral("what time is it in tokyo") });
}

TEST(VoiceWakeRuntime, SilenceFallbackAndTextOnlyFallback)
{
    RuntimeHarness h;
    h.useSessions();
    h.runtime->refresh(RuntimeHarness::settings());
    h.partialText(QStringLiteral("vantrel open"));
    h.clock->advance(0.3);
    h.partialText(QStringLiteral("vantrel open mail")); // new text restarts the wait
    h.clock->advance(0.3);
    EXPECT_FALSE(h.runtime->isCapturing());
    h.clock->advance(0.05);
    ASSERT_TRUE(h.runtime->isCapturing());
    EXPECT_EQ(h.runtime->volatileTranscript(), QStringLiteral("open mail"));
    h.clock->advance(1.2);
    EXPECT_EQ(h.sunk, QStringList { QStringLiteral("open mail") });

    h.clock->advance(1.0); // past the cooldown and the restart
    h.finalText(QStringLiteral("Vantrel, play music"));
    EXPECT_TRUE(h.runtime->isCapturing());
}

TEST(VoiceWakeRuntime, NoCaptureWithoutACommandOrWithTheTriggerElsewhere)
{
    RuntimeHarness h;
    h.runtime->refresh(RuntimeHarness::settings());
    h.partialText(QStringLiteral("tell vantrel"));
    h.clock->advance(1.0);
    EXPECT_FALSE(h.runtime->isCapturing());
    h.partialText(QStringLiteral("open the mail"));
    h.clock->advance(1.0);
    EXPECT_FALSE(h.runtime->isCapturing());
}

TEST(VoiceWakeRuntime, CooldownAfterACaptureAndAfterPushToTalk)
{
    RuntimeHarness h;
    h.runtime->refresh(RuntimeHarness::settings());
    h.partial({ word("vantrel", 0, 0.4), word("go", 1.0, 1.3) });
    h.clock->advance(1.0);
    ASSERT_FALSE(h.runtime->isCapturing());
    h.clock->advance(0.2); // restarted, 0.15 s of cooldown left
    h.partial({ word("vantrel", 0, 0.4), word("go", 1.0, 1.3) });
    EXPECT_FALSE(h.runtime->isCapturing());

    h.clock->advance(1.0);
    h.runtime->applyPushToTalkCooldown();
    h.partial({ word("vantrel", 0, 0.4), word("stop", 1.0, 1.3) });
    EXPECT_FALSE(h.runtime->isCapturing());
    h.clock->advance(0.4);
    h.partial({ word("vantrel", 0, 0.4), word("stop", 1.0, 1.3), word("now", 1.4, 1.6) });
    EXPECT_TRUE(h.runtime->isCapturing());
}

TEST(VoiceWakeRuntime, ARunThatEndsByItselfIsRestartedWhileListening)
{
    RuntimeHarness h;
    h.runtime->refresh(RuntimeHarness::settings());
    const quint64 first = h.run();
    Q_EMIT h.recognizer->runFailed(first, { SpeechRecognitionError::Kind::NoSpeech, QStringLiteral("No speech") });
    EXPECT_FALSE(h.runtime->isListening());
    EXPECT_TRUE(h.runtime->isRestartPending());
    // A refresh with the same settings leaves the pending restart to it.
    h.runtime->refresh(RuntimeHarness::settings());
    EXPECT_EQ(h.events, (QStringList { QStringLiteral("stopped"), QStringLiteral("started") }));
    h.clock->advance(0.2);
    EXPECT_TRUE(h.runtime->isListening());
    EXPECT_NE(h.run(), first);

    // A final result without a trigger, and the recognizer's own failure, restart it too.
    h.finalText(QStringLiteral("just talking"));
    h.clock->advance(0.2);
    EXPECT_TRUE(h.runtime->isListening());
    const quint64 third = h.run();
    Q_EMIT h.recognizer->runFailed(third, { SpeechRecognitionError::Kind::Failed, QStringLiteral("decoder") });
    h.clock->advance(0.2);
    EXPECT_TRUE(h.runtime->isListening());
    EXPECT_EQ(h.recognizersMade, 1);
    // Results of an old run change nothing.
    Q_EMIT h.recognizer->partialResult(
        { first, QStringLiteral("vantrel go"), { word("vantrel", 0, 0.4), word("go", 1.0, 1.3) }, false });
    EXPECT_FALSE(h.runtime->isCapturing());
}

TEST(VoiceWakeRuntime, RefreshStartsOnceStopsAndRestartsOnAnyChange)
{
    RuntimeHarness h;
    h.runtime->refresh(RuntimeHarness::settings(false));
    EXPECT_EQ(h.events, QStringList { QStringLiteral("stopped") });
    h.runtime->refresh(RuntimeHarness::settings());
    h.runtime->refresh(RuntimeHarness::settings());
    EXPECT_EQ(h.events.count(QStringLiteral("started")), 1);
    auto changed = RuntimeHarness::settings();
    changed.config.sendChime = VoiceWakeChime::none();
    h.runtime->refresh(changed);
    EXPECT_EQ(h.events.count(QStringLiteral("started")), 2);
    h.permitted = false;
    h.runtime->refresh(changed);
    EXPECT_FALSE(h.runtime->isListening());
    EXPECT_FALSE(h.runtime->currentConfig());
}

TEST(VoiceWakeRuntime, StartFailsWithoutAUsableInputAndWorksOnceOneIsBack)
{
    RuntimeHarness h;
    h.defaultDevice = std::nullopt;
    h.runtime->refresh(RuntimeHarness::settings());
    EXPECT_FALSE(h.runtime->isListening());
    EXPECT_FALSE(h.runtime->currentConfig());
    h.defaultDevice = QStringLiteral("mic-1");
    h.runtime->refresh(RuntimeHarness::settings());
    EXPECT_TRUE(h.runtime->isListening());

    // The device going away ends the run; listening comes back when it can.
    h.capture->fail(QStringLiteral("unplugged"));
    EXPECT_FALSE(h.runtime->isListening());
    h.clock->advance(0.2);
    EXPECT_TRUE(h.runtime->isListening());
}

TEST(VoiceWakeRuntime, HardStopAndLoudnessRules)
{
    RuntimeHarness h;
    h.useSessions();
    QList<double> levels;
    QObject::connect(h.runtime.get(), &VoiceWakeRuntime::captureLevelChanged, h.runtime.get(),
        [&](double level) { levels << level; });
    h.runtime->refresh(RuntimeHarness::settings());
    h.finalText(QStringLiteral("vantrel"));
    h.clock->advance(0.25);
    ASSERT_TRUE(h.runtime->isCapturing());
    // Loud audio before any command text does not hold the capture open.
    for (int i = 0; i < 40; ++i) {
        h.capture->deliver(tone(0.3));
        h.clock->advance(0.1);
    }
    EXPECT_FALSE(h.runtime->isCapturing());
    EXPECT_DOUBLE_EQ(levels.value(0), 1.0);
    EXPECT_DOUBLE_EQ(levels.last(), 0.0);

    // Continuous speech is cut at 120 s and what was heard is sent.
    h.clock->advance(1.0);
    h.partial({ word("vantrel", 0, 0.4), word("read", 1.0, 1.3) });
    ASSERT_TRUE(h.runtime->isCapturing());
    for (int i = 0; i < 1300 && h.runtime->isCapturing(); ++i) {
        h.partialText(QStringLiteral("vantrel read more %1").arg(i));
        h.clock->advance(0.1);
    }
    EXPECT_FALSE(h.runtime->isCapturing());
    ASSERT_EQ(h.sunk.size(), 1);
    EXPECT_TRUE(h.sunk.constFirst().startsWith(QStringLiteral("read more 11")));
}

TEST(VoiceWakeRuntime, PushToTalkPauseEndsACaptureWithoutSending)
{
    RuntimeHarness h;
    h.useSessions();
    bool dismissed = true;
    QObject::connect(h.runtime.get(), &VoiceWakeRuntime::stopped, h.runtime.get(), [&](bool d) { dismissed = d; });
    h.runtime->refresh(RuntimeHarness::settings());
    h.partial({ word("vantrel", 0, 0.4), word("open", 1.0, 1.3) });
    ASSERT_TRUE(h.runtime->isCapturing());
    h.runtime->pauseForPushToTalk();
    EXPECT_FALSE(dismissed);
    h.clock->advance(5.0);
    EXPECT_TRUE(h.sunk.isEmpty());
    EXPECT_FALSE(h.runtime->isListening());
    EXPECT_EQ(h.clock->pendingCount(), 0u);
}

TEST(VoiceWakeRuntime, RmsLevel)
{
    EXPECT_FALSE(VoiceWakeRuntime::rmsLevel({}));
    EXPECT_NEAR(*VoiceWakeRuntime::rmsLevel(tone(0.5)), 0.5, 1e-3);
    EXPECT_EQ(VoiceWakeRuntime::matchSummary(std::nullopt), QStringLiteral("match=false"));
    EXPECT_EQ(VoiceWakeRuntime::matchSummary(WakeWordGateMatch { 0.4, 0.6, QStringLiteral("go") }),
        QStringLiteral("match=true gap=0.60s cmdLen=2"));
}

// Real speech through the real recognizer: the trigger, a pause, the command.
TEST(VoiceWakeRuntime, HearsASpokenTriggerAndCommand)
{
    QString error;
    const QByteArray trigger = test::synthesizedSpeech(QStringLiteral("vantrel"), &error);
    const QByteArray command = test::synthesizedSpeech(QStringLiteral("open the pod bay doors"), &error);
    ASSERT_FALSE(trigger.isEmpty() || command.isEmpty()) << error.toStdString();
    RuntimeHarness h({ QStringLiteral("vantrel open the pod bay doors"), QStringLiteral("what time is it") });
    h.useSessions();
    h.runtime->refresh(RuntimeHarness::settings());
    ASSERT_TRUE(h.runtime->isListening());
    const QByteArray audio
        = test::silenceSamples(400) + trigger + test::silenceSamples(700) + command + test::silenceSamples(600);
    constexpr qsizetype chunk = 4096 * 2;
    for (qsizetype at = 0; at < audio.size(); at += chunk)
        h.capture->deliver(audio.mid(at, chunk));
    ASSERT_TRUE(test::waitUntil(
        [&] { return h.runtime->isCapturing() && h.runtime->volatileTranscript().endsWith(QStringLiteral("doors")); },
        30000));
    h.clock->advance(1.2);
    EXPECT_EQ(h.sunk, QStringList { QStringLiteral("open the pod bay doors") });
}
