// Push-to-talk capture: begin, live text, the grace period, the two modes, the prefix taken
// from the overlay, stale reports and failed starts, on a manual clock with a fake recognizer
// and audio source (no microphone exists in a test run, and no real recognizer can be made to
// hear chosen words at chosen moments), through a real voice session coordinator over a
// model-only overlay. One test feeds real speech to the real recognizer.

#include "Vantrel/Platform/FakeAudioCaptureSource.h"
#include "Vantrel/Platform/FakeSpeechRecognizer.h"
#include "Vantrel/Platform/PocketSphinxRecognizer.h"
#include "Vantrel/PushToTalk/VoicePushToTalk.h"

#include "../Platform/SpeechTestAudio.h"
#include "TestSupport.h"

#include <QCoroTimer>
#include <QTimer>

#include <gtest/gtest.h>

using namespace vantrel;
using Mode = VoicePushToTalk::CaptureMode;

namespace {

void voicePushToTalkPump()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

struct Harness
{
    std::shared_ptr<ManualVoiceWakeClock> clock = std::make_shared<ManualVoiceWakeClock>();
    FakeSpeechRecognizer *recognizer = nullptr;
    FakeAudioCaptureSource *capture = nullptr;
    bool recognizerAvailable = true;
    bool permitted = true;
    bool slowPermissions = false; // answers on the next event loop turn
    bool withCoordinator = true;
    VoicePushToTalk::Config config;
    QStringList calls; // pause, cooldown, refresh, in order
    QList<std::pair<QString, QString>> chimes; // reason, name
    QStringList forwarded;
    QList<std::pair<QString, double>> panel;
    QStringList finals; // "reason:text"
    std::unique_ptr<VoiceWakeOverlayController> overlay;
    std::unique_ptr<VoiceSessionCoordinator> sessions;
    std::unique_ptr<VoicePushToTalk> ptt;

    explicit Harness(const QStringList &phrases = {})
    {
        overlay = std::make_unique<VoiceWakeOverlayController>(VoiceWakeOverlayController::Dependencies {});
        VoiceSessionCoordinator::Dependencies sessionDeps;
        sessionDeps.showPanelWithMessage
            = [this](const QString &message, double after, const VoiceSessionCoordinator::AnchorProvider &) {
                  panel.append({ message, after });
              };
        sessions = std::make_unique<VoiceSessionCoordinator>(*overlay, std::move(sessionDeps));
        config.triggerChime = VoiceWakeChime::system(QStringLiteral("Glass"));
        config.sendChime = VoiceWakeChime::system(QStringLiteral("Pop"));

        VoicePushToTalk::Dependencies deps;
        deps.phrases = phrases;
        deps.supported = [] { return true; };
        deps.ensurePermissions = [this]() -> QCoro::Task<bool> {
            if (slowPermissions) {
                QTimer timer;
                timer.setSingleShot(true);
                timer.start(0);
                co_await timer;
            }
            auto copy = permitted; // a copy: co_return moves from what it names
            co_return copy;
        };
        deps.readConfig = [this] { return config; };
        deps.coordinator = [this] { return withCoordinator ? sessions.get() : nullptr; };
        deps.pauseWakeRuntime = [this] { calls << QStringLiteral("pause"); };
        deps.wakeRuntimeCooldown = [this] { calls << QStringLiteral("cooldown"); };
        deps.refreshWakeRuntime = [this] { calls << QStringLiteral("refresh"); };
        deps.playChime = [this](const VoiceWakeChime &chime, const QString &reason) {
            chimes.append({ reason, chime.name });
        };
        deps.forward = [this](QString text) -> QCoro::Task<VoiceWakeForwarder::ForwardResult> {
            forwarded << text;
            co_return VoiceWakeForwarder::ForwardResult { true, {} };
        };
        deps.makeRecognizer = [this, real = !phrases.isEmpty()](const QString &) -> std::unique_ptr<SpeechRecognizer> {
            if (real)
                return std::make_unique<PocketSphinxRecognizer>();
            auto made = std::make_unique<FakeSpeechRecognizer>();
            made->available = recognizerAvailable;
            recognizer = made.get();
            return made;
        };
        deps.makeCaptureSource = [this] {
            auto made = std::make_unique<FakeAudioCaptureSource>();
            capture = made.get();
            return made;
        };
        deps.defaultInputDeviceUID = [] { return std::optional<QString>(QStringLiteral("mic-1")); };
        deps.aliveInputDeviceUIDs = [] { return QSet<QString> { QStringLiteral("mic-1") }; };
        deps.clock = clock;
        ptt = std::make_unique<VoicePushToTalk>(std::move(deps));
        QObject::connect(ptt.get(), &VoicePushToTalk::finalized, ptt.get(),
            [this](const QString &text, const QString &reason) { finals << reason + QLatin1Char(':') + text; });
    }

    void begin(Mode mode)
    {
        test::startTask(ptt->begin(mode));
        voicePushToTalkPump();
    }
    quint64 run() const { return recognizer ? recognizer->openRun : 0; }
};

} // namespace

TEST(VoicePushToTalk, JoinAndSilenceDelayRules)
{
    EXPECT_EQ(VoicePushToTalk::join(QStringLiteral("a"), QStringLiteral("b")), QStringLiteral("a b"));
    EXPECT_EQ(VoicePushToTalk::join(QString(), QStringLiteral("b")), QStringLiteral("b"));
    EXPECT_EQ(VoicePushToTalk::join(QStringLiteral(" a"), QString()), QStringLiteral(" a"));
    EXPECT_EQ(VoicePushToTalk::silenceAutoFinalizeDelay(Mode::toggleShortcut, QStringLiteral("x"), QString()), 3.0);
    EXPECT_EQ(
        VoicePushToTalk::silenceAutoFinalizeDelay(Mode::toggleShortcut, QStringLiteral(" "), QStringLiteral("\n")),
        std::nullopt);
    EXPECT_EQ(
        VoicePushToTalk::silenceAutoFinalizeDelay(Mode::holdToTalk, QStringLiteral("x"), QString()), std::nullopt);
}

TEST(VoicePushToTalk, HoldWithoutWordsEndsAtOnceAndSendsNothing)
{
    Harness h;
    h.begin(Mode::holdToTalk);
    ASSERT_TRUE(h.ptt->sessionActive());
    EXPECT_TRUE(h.ptt->isAudioRunning());
    EXPECT_TRUE(h.overlay->model().isVisible);
    EXPECT_EQ(h.calls, QStringList { QStringLiteral("pause") }); // voice wake stops listening first
    EXPECT_EQ(
        h.chimes, (QList<std::pair<QString, QString>> { { QStringLiteral("ptt.trigger"), QStringLiteral("Glass") } }));
    const quint64 run = h.run();
    h.ptt->end();
    EXPECT_FALSE(h.ptt->sessionActive());
    EXPECT_EQ(h.finals, QStringList { QStringLiteral("emptyOnRelease:") });
    EXPECT_TRUE(h.recognizer->cancelled.contains(run));
    EXPECT_FALSE(h.ptt->isAudioRunning());
    voicePushToTalkPump();
    EXPECT_EQ(
        h.calls, (QStringList { QStringLiteral("pause"), QStringLiteral("cooldown"), QStringLiteral("refresh") }));
    EXPECT_TRUE(h.panel.isEmpty());
    EXPECT_TRUE(h.forwarded.isEmpty());
    EXPECT_FALSE(h.sessions->session().has_value());
}

TEST(VoicePushToTalk, HoldSendsTheTextAfterTheGracePeriodEvenWhenAFinalArrives)
{
    Harness h;
    h.begin(Mode::holdToTalk);
    h.recognizer->emitPartial(h.run(), QStringLiteral("open the"));
    EXPECT_EQ(h.sessions->session()->text, QStringLiteral("open the"));
    h.ptt->end();
    EXPECT_EQ(h.recognizer->finished.size(), 1); // audio ended, recognition goes on
    h.recognizer->emitFinal(h.run(), QStringLiteral("open the doors"));
    EXPECT_EQ(h.sessions->session()->text, QStringLiteral("open the doors"));
    h.clock->advance(1.4);
    EXPECT_TRUE(h.finals.isEmpty());
    h.clock->advance(0.2);
    EXPECT_EQ(h.finals, QStringList { QStringLiteral("manualStop:open the doors") });
    voicePushToTalkPump();
    EXPECT_EQ(h.panel, (QList<std::pair<QString, double>> { { QStringLiteral("open the doors"), 0.6 } }));
}

TEST(VoicePushToTalk, ToggleModeFinalDuringGraceSendsAtOnceAndSilenceEndsTheCapture)
{
    Harness h;
    h.begin(Mode::toggleShortcut);
    // Nothing heard: no silence timer runs.
    h.clock->advance(10);
    EXPECT_TRUE(h.ptt->sessionActive());
    h.recognizer->emitPartial(h.run(), QStringLiteral("what time"));
    h.clock->advance(2.9);
    h.recognizer->emitPartial(h.run(), QStringLiteral("what time is")); // re-arms the timer
    h.clock->advance(2.9);
    EXPECT_TRUE(h.ptt->sessionActive());
    h.clock->advance(0.2);
    EXPECT_FALSE(h.ptt->sessionActive()); // silence: grace period
    h.recognizer->emitFinal(h.run(), QStringLiteral("what time is it"));
    EXPECT_EQ(h.finals, QStringList { QStringLiteral("speechFinal:what time is it") });

    // Without a final result the grace period ends with the reason that started it.
    Harness g;
    g.begin(Mode::toggleShortcut);
    g.recognizer->emitPartial(g.run(), QStringLiteral("hello"));
    g.ptt->end();
    g.clock->advance(1.5);
    EXPECT_EQ(g.finals, QStringList { QStringLiteral("manualStop:hello") });
}

TEST(VoicePushToTalk, AdoptsTheVisibleOverlayTextAsPrefix)
{
    Harness h;
    h.sessions->startSession(
        VoiceSessionCoordinator::Source::wakeWord, QStringLiteral("  turn on the "), std::nullopt, true);
    ASSERT_TRUE(h.overlay->model().isVisible);
    h.begin(Mode::holdToTalk);
    EXPECT_EQ(h.ptt->adoptedPrefix(), QStringLiteral("turn on the"));
    EXPECT_EQ(h.sessions->session()->source, VoiceSessionCoordinator::Source::pushToTalk);
    h.recognizer->emitFinal(h.run(), QStringLiteral("kitchen lights"));
    EXPECT_EQ(h.sessions->session()->text, QStringLiteral("turn on the kitchen lights"));
    h.ptt->end();
    h.clock->advance(1.5);
    voicePushToTalkPump();
    EXPECT_EQ(h.panel.size(), 1);
    EXPECT_EQ(h.panel.value(0).first, QStringLiteral("turn on the kitchen lights"));
}

TEST(VoicePushToTalk, PartialsReplaceTheVolatileTailAndStaleReportsChangeNothing)
{
    Harness h;
    h.begin(Mode::holdToTalk);
    const quint64 first = h.run();
    h.recognizer->emitFinal(first, QStringLiteral("one two"));
    h.recognizer->emitPartial(first, QStringLiteral("one two three"));
    EXPECT_EQ(h.ptt->volatileText(), QStringLiteral(" three"));
    h.recognizer->emitPartial(first, QStringLiteral("four"));
    EXPECT_EQ(h.ptt->volatileText(), QStringLiteral("four"));
    h.ptt->end();
    h.clock->advance(1.5);

    // The next capture adopts the text still shown; the earlier run's late words change nothing.
    h.begin(Mode::holdToTalk);
    ASSERT_NE(h.run(), first);
    EXPECT_EQ(h.ptt->adoptedPrefix(), QStringLiteral("one twofour"));
    h.recognizer->emitFinal(first, QStringLiteral("late words"));
    EXPECT_TRUE(h.ptt->committed().isEmpty());
    EXPECT_EQ(h.sessions->session()->text, QStringLiteral("one twofour"));
}

TEST(VoicePushToTalk, AFailedStartTakesTheOverlayDownAndResumesVoiceWake)
{
    Harness h;
    h.recognizerAvailable = false;
    h.begin(Mode::holdToTalk);
    EXPECT_FALSE(h.ptt->sessionActive());
    EXPECT_FALSE(h.overlay->model().isVisible && h.sessions->session().has_value());
    EXPECT_EQ(
        h.calls, (QStringList { QStringLiteral("pause"), QStringLiteral("cooldown"), QStringLiteral("refresh") }));
    EXPECT_EQ(h.chimes.size(), 1); // only the trigger chime
    EXPECT_EQ(h.ptt->captureMode(), Mode::holdToTalk);
}

TEST(VoicePushToTalk, AReleaseDuringThePermissionCheckEndsTheCaptureBeforeItStarts)
{
    Harness h;
    h.slowPermissions = true;
    test::startTask(h.ptt->begin(Mode::holdToTalk));
    EXPECT_TRUE(h.ptt->isStarting());
    test::startTask(h.ptt->begin(Mode::toggleShortcut)); // a second begin while starting is ignored
    h.ptt->end(); // released while asking
    ASSERT_TRUE(test::waitUntil([&] { return !h.ptt->isStarting(); }));
    EXPECT_FALSE(h.ptt->sessionActive());
    EXPECT_FALSE(h.ptt->isAudioRunning());
    EXPECT_EQ(h.recognizer, nullptr); // no recognizer run was opened
    EXPECT_FALSE(h.sessions->session().has_value());
    EXPECT_TRUE(h.calls.isEmpty());

    // Refused permissions: nothing visible happens.
    h.slowPermissions = false;
    h.permitted = false;
    h.begin(Mode::holdToTalk);
    EXPECT_FALSE(h.ptt->sessionActive());
    EXPECT_FALSE(h.sessions->session().has_value());
}

TEST(VoicePushToTalk, WithoutAVoiceSessionTheTextGoesToTheAgent)
{
    Harness h;
    h.withCoordinator = false;
    h.begin(Mode::holdToTalk);
    h.recognizer->emitFinal(h.run(), QStringLiteral("remind me at noon"));
    h.ptt->end();
    h.clock->advance(1.5);
    voicePushToTalkPump();
    EXPECT_EQ(h.forwarded, QStringList { QStringLiteral("remind me at noon") });
    EXPECT_EQ(
        h.chimes.last(), (std::pair<QString, QString> { QStringLiteral("ptt.fallback_send"), QStringLiteral("Pop") }));
}

// Real speech through the real recognizer while the key is held.
TEST(VoicePushToTalk, HearsASpokenCommandWhileHeld)
{
    QString error;
    const QByteArray command = test::synthesizedSpeech(QStringLiteral("open the pod bay doors"), &error);
    ASSERT_FALSE(command.isEmpty()) << error.toStdString();
    Harness h({ QStringLiteral("open the pod bay doors"), QStringLiteral("what time is it") });
    h.begin(Mode::holdToTalk);
    ASSERT_TRUE(h.ptt->sessionActive());
    const QByteArray audio = test::silenceSamples(300) + command + test::silenceSamples(400);
    constexpr qsizetype chunk = 4096 * 2;
    for (qsizetype at = 0; at < audio.size(); at += chunk)
        h.capture->deliver(audio.mid(at, chunk));
    ASSERT_TRUE(test::waitUntil(
        [&] { return (h.ptt->committed() + h.ptt->volatileText()).contains(QStringLiteral("doors")); }, 30000));
    h.ptt->end();
    ASSERT_TRUE(test::waitUntil([&] { return h.ptt->committed() == QStringLiteral("open the pod bay doors"); }, 30000));
    h.clock->advance(1.5);
    voicePushToTalkPump();
    EXPECT_EQ(h.panel.value(0).first, QStringLiteral("open the pod bay doors"));
}
