// Voice sessions and the transcript overlay's state: tokens, sending through the chat panel,
// auto-send, the send look, dismissal fades and level throttling, on a manual clock. The panel
// here is a recording stand-in whose fades the test completes (a real fade takes 0.18 s of
// animation; the window itself is tested with the views).

#include "Vantrel/VoiceOverlay/VoiceSessionCoordinator.h"
#include "Vantrel/VoiceOverlay/VoiceWakeSessionBridge.h"

#include "Vantrel/Platform/FakeAudioCaptureSource.h"
#include "Vantrel/Platform/FakeSpeechRecognizer.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace vantrel;

namespace {

using Reason = VoiceWakeOverlayController::DismissReason;
using Outcome = VoiceWakeOverlayController::SendOutcome;

struct RecordingPanel final : VoiceWakeOverlayPanel
{
    QList<std::pair<QRect, bool>> presents;
    QList<QRect> moves;
    QList<Fade> fades;
    std::function<void()> pendingCompletion;
    bool fading = false;
    int orderedOut = 0;

    void present(const QRect &frame, bool firstShow) override
    {
        presents.append({ frame, firstShow });
        if (firstShow && fading) {
            // A stopped fade never completes.
            fading = false;
            pendingCompletion = {};
        }
    }
    void moveTo(const QRect &frame) override { moves << frame; }
    void fadeOut(Fade fade, std::function<void()> completion) override
    {
        fades << fade;
        fading = true;
        pendingCompletion = std::move(completion);
    }
    void orderOut() override { ++orderedOut; }
    bool isFading() const override { return fading; }

    void completeFade()
    {
        fading = false;
        if (auto completion = std::exchange(pendingCompletion, {}))
            completion();
    }
};

struct Harness
{
    std::shared_ptr<ManualVoiceWakeClock> clock = std::make_shared<ManualVoiceWakeClock>();
    RecordingPanel *panel = nullptr;
    QList<std::pair<QString, QString>> chimes; // reason, name
    QList<std::pair<QString, double>> panelMessages;
    QList<std::optional<QRect>> anchors;
    std::optional<QRect> screen = QRect(0, 0, 1440, 900);
    std::optional<QRect> visible = QRect(0, 25, 1440, 875);
    int refreshes = 0;
    int blinks = 0;
    int celebrations = 0;
    int earsOn = 0;
    int earsOff = 0;
    std::unique_ptr<VoiceWakeOverlayController> overlay;
    std::unique_ptr<VoiceSessionCoordinator> coordinator;

    explicit Harness(bool withUI = false)
    {
        VoiceWakeOverlayController::Dependencies deps;
        deps.clock = clock;
        deps.visibleFrame = [this] { return visible; };
        deps.playChime = [this](const VoiceWakeChime &chime, const QString &reason) {
            chimes.append({ reason, chime.name });
        };
        deps.earsOn = [this] { ++earsOn; };
        deps.earsOff = [this] { ++earsOff; };
        deps.blink = [this] { ++blinks; };
        deps.celebrate = [this] { ++celebrations; };
        VoiceWakeOverlayController::PanelFactory factory;
        if (withUI) {
            factory = [this](VoiceWakeOverlayController &) {
                auto made = std::make_unique<RecordingPanel>();
                panel = made.get();
                return made;
            };
        }
        overlay = std::make_unique<VoiceWakeOverlayController>(std::move(deps), std::move(factory));
        VoiceSessionCoordinator::Dependencies sessionDeps;
        sessionDeps.showPanelWithMessage
            = [this](const QString &message, double after, const VoiceSessionCoordinator::AnchorProvider &anchor) {
                  panelMessages.append({ message, after });
                  anchors << anchor();
              };
        sessionDeps.refreshRuntime = [this] { ++refreshes; };
        sessionDeps.screenFrame = [this] { return screen; };
        coordinator = std::make_unique<VoiceSessionCoordinator>(*overlay, std::move(sessionDeps));
    }
    ~Harness()
    {
        coordinator.reset();
        overlay.reset();
    }

    const VoiceWakeOverlayController::Model &model() const { return overlay->model(); }
    static void flush() { QCoreApplication::processEvents(); }
};

} // namespace

TEST(VoiceSessionCoordinator, CallsWithAReplacedOrMissingSessionsTokenChangeNothing)
{
    Harness h;
    const QUuid stray = QUuid::createUuid();
    h.coordinator->updatePartial(stray, QStringLiteral("x"), std::nullopt);
    h.coordinator->finalize(stray, QStringLiteral("x"), VoiceWakeChime::none(), 0.0);
    h.coordinator->sendNow(stray, QStringLiteral("test"));
    EXPECT_FALSE(h.model().isVisible);
    EXPECT_FALSE(h.coordinator->session());

    const QUuid first = h.coordinator->startSession(
        VoiceSessionCoordinator::Source::wakeWord, QStringLiteral("open"), std::nullopt, true);
    const QUuid second = h.coordinator->startSession(
        VoiceSessionCoordinator::Source::pushToTalk, QStringLiteral("hello"), std::nullopt, true);
    ASSERT_NE(first, second);
    h.coordinator->updatePartial(first, QStringLiteral("open mail"), std::nullopt);
    h.coordinator->finalize(first, QStringLiteral("open mail"), VoiceWakeChime::none(), 0.0);
    h.coordinator->sendNow(first, QStringLiteral("test"));
    h.coordinator->dismiss(first, Reason::explicitDismiss, Outcome::empty);
    h.coordinator->updateLevel(first, 0.5);
    h.flush();
    EXPECT_EQ(h.coordinator->session()->token, second);
    EXPECT_EQ(h.model().text, QStringLiteral("hello"));
    EXPECT_FALSE(h.model().isFinal);
    EXPECT_TRUE(h.model().isVisible);
    EXPECT_EQ(h.model().level, 0.0);
    EXPECT_EQ(h.overlay->activeToken(), second);
    EXPECT_EQ(h.overlay->activeSource(), VoiceWakeOverlayController::Source::pushToTalk);
    EXPECT_TRUE(h.panelMessages.isEmpty());

    // Overlay calls without a token act on the active session.
    h.overlay->updateLevel(first, 0.7);
    EXPECT_EQ(h.model().level, 0.0);
    h.coordinator->updateLevel(second, 0.7);
    EXPECT_DOUBLE_EQ(h.model().level, 0.7);
}

TEST(VoiceSessionCoordinator, SendingPutsTheTrimmedTextIntoThePanelAndWaitsForTheOverlay)
{
    Harness h;
    const auto token
        = h.coordinator->startSession(VoiceSessionCoordinator::Source::wakeWord, QString(), std::nullopt, true);
    h.coordinator->finalize(
        token, QStringLiteral("  what is  the time\n"), VoiceWakeChime::system(QStringLiteral("Pop")), std::nullopt);
    EXPECT_TRUE(h.model().isFinal);
    EXPECT_TRUE(h.model().forwardEnabled);
    h.clock->advance(10);
    EXPECT_TRUE(h.panelMessages.isEmpty()); // no delay: the overlay waits for the user

    h.coordinator->sendNow(token, QStringLiteral("test"));
    EXPECT_TRUE(h.model().isSending);
    EXPECT_EQ(
        h.chimes, (QList<std::pair<QString, QString>> { { QStringLiteral("overlay.send"), QStringLiteral("Pop") } }));
    EXPECT_TRUE(h.panelMessages.isEmpty()); // the panel works after this call
    h.flush();
    ASSERT_EQ(h.panelMessages.size(), 1);
    EXPECT_EQ(h.panelMessages.constFirst().first, QStringLiteral("what is  the time"));
    EXPECT_DOUBLE_EQ(h.panelMessages.constFirst().second, 0.6);
    EXPECT_EQ(h.anchors.constFirst(), QRect(710, 0, 20, 22));
    EXPECT_TRUE(h.coordinator->session());
    h.coordinator->overlayDidDismiss(token);
    EXPECT_FALSE(h.coordinator->session());
}

TEST(VoiceSessionCoordinator, BlankTextIsNeverSent)
{
    Harness h(true);
    const auto token
        = h.coordinator->startSession(VoiceSessionCoordinator::Source::wakeWord, QString(), std::nullopt, true);
    h.coordinator->updatePartial(token, QStringLiteral(" \n "), std::nullopt);
    h.coordinator->sendNow(token, QStringLiteral("test"));
    h.flush();
    EXPECT_TRUE(h.panelMessages.isEmpty());
    EXPECT_FALSE(h.coordinator->session());
    ASSERT_EQ(h.panel->fades.size(), 1);
    EXPECT_EQ(h.panel->fades.constFirst(), VoiceWakeOverlayPanel::Fade::shrink);
    h.panel->completeFade();
    EXPECT_EQ(h.blinks, 1);
    EXPECT_EQ(h.celebrations, 0);
    EXPECT_FALSE(h.model().isVisible);
}

TEST(VoiceSessionCoordinator, EveryOverlayDismissalRefreshesVoiceWakeButOnlyItsOwnEndsTheSession)
{
    Harness h;
    const auto token = h.coordinator->startSession(
        VoiceSessionCoordinator::Source::wakeWord, QStringLiteral("hi"), std::nullopt, true);
    h.coordinator->overlayDidDismiss(std::nullopt);
    h.coordinator->overlayDidDismiss(QUuid::createUuid());
    EXPECT_TRUE(h.coordinator->session());
    EXPECT_EQ(h.refreshes, 0); // posted
    h.flush();
    EXPECT_EQ(h.refreshes, 2);
    const auto snap = h.coordinator->snapshot();
    EXPECT_EQ(snap.token, token);
    EXPECT_EQ(snap.text, QStringLiteral("hi"));
    EXPECT_TRUE(snap.visible);

    h.coordinator->dismiss(token, Reason::explicitDismiss, Outcome::empty);
    const auto empty = h.coordinator->snapshot();
    EXPECT_FALSE(empty.token);
    EXPECT_TRUE(empty.text.isEmpty());
    EXPECT_FALSE(empty.visible); // model-only: dismissed at once
}

TEST(VoiceSessionCoordinator, AnchorIsCentredAtTheTopOrNoneWithoutAScreen)
{
    EXPECT_EQ(VoiceSessionCoordinator::anchorRect(QRect(100, 50, 1000, 700)), QRect(590, 50, 20, 22));
    EXPECT_FALSE(VoiceSessionCoordinator::anchorRect(std::nullopt));
    Harness h;
    h.screen.reset();
    const auto token = h.coordinator->startSession(
        VoiceSessionCoordinator::Source::wakeWord, QStringLiteral("hi"), std::nullopt, true);
    h.coordinator->sendNow(token, QStringLiteral("test"));
    h.flush();
    ASSERT_EQ(h.anchors.size(), 1);
    EXPECT_FALSE(h.anchors.constFirst());
}

TEST(VoiceWakeOverlay, TokenGuard)
{
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    using G = VoiceWakeOverlayController::GuardOutcome;
    const struct
    {
        std::optional<QUuid> active, incoming;
        G expected;
    } cases[] = {
        { std::nullopt, std::nullopt, G::dropNoActive },
        { std::nullopt, a, G::dropNoActive },
        { a, std::nullopt, G::accept },
        { a, a, G::accept },
        { a, b, G::dropMismatch },
    };
    for (const auto &c : cases)
        EXPECT_EQ(VoiceWakeOverlayController::evaluateToken(c.active, c.incoming), c.expected);
}

TEST(VoiceWakeOverlay, AutoSendRules)
{
    Harness h;
    // Immediate.
    auto token = h.coordinator->startSession(VoiceSessionCoordinator::Source::wakeWord, QString(), std::nullopt, true);
    h.coordinator->finalize(token, QStringLiteral("one"), VoiceWakeChime::none(), -1.0);
    EXPECT_TRUE(h.model().isSending);
    h.flush();
    EXPECT_EQ(h.panelMessages.size(), 1);
    // The send look ends in a dismissal 0.28 s later.
    h.clock->advance(0.27);
    EXPECT_TRUE(h.model().isVisible);
    h.clock->advance(0.02);
    EXPECT_FALSE(h.model().isVisible);
    EXPECT_TRUE(h.chimes.isEmpty()); // the chime `none` plays nothing

    // After a delay, unless something came first.
    token = h.coordinator->startSession(VoiceSessionCoordinator::Source::wakeWord, QString(), std::nullopt, true);
    h.coordinator->finalize(token, QStringLiteral("two"), VoiceWakeChime::none(), 1.5);
    EXPECT_EQ(h.overlay->autoSendToken(), token);
    h.clock->advance(1.4);
    EXPECT_FALSE(h.model().isSending);
    h.coordinator->updatePartial(token, QStringLiteral("late partial"), std::nullopt);
    EXPECT_EQ(h.model().text, QStringLiteral("two")); // final text stays
    h.clock->advance(0.1);
    EXPECT_TRUE(h.model().isSending);
    h.flush();
    EXPECT_EQ(h.panelMessages.constLast().first, QStringLiteral("two"));
    h.clock->advance(0.3);

    // Editing stops it for good; the text edit keeps final and forwarding as they were.
    token = h.coordinator->startSession(VoiceSessionCoordinator::Source::wakeWord, QString(), std::nullopt, true);
    h.coordinator->finalize(token, QStringLiteral("three"), VoiceWakeChime::none(), 1.5);
    h.overlay->userBeganEditing();
    EXPECT_FALSE(h.overlay->isAutoSendPending());
    h.overlay->updateText(QStringLiteral("three and four"));
    EXPECT_TRUE(h.model().isFinal);
    EXPECT_TRUE(h.model().forwardEnabled);
    EXPECT_EQ(h.model().attributed, VoiceOverlayText::plain(QStringLiteral("three and four")));
    h.clock->advance(5);
    EXPECT_FALSE(h.model().isSending);
    // The user sends what they typed.
    h.overlay->requestSend(std::nullopt, QStringLiteral("overlay_request"));
    h.flush();
    EXPECT_EQ(h.panelMessages.constLast().first, QStringLiteral("three and four"));
    EXPECT_EQ(h.panelMessages.size(), 3);

    // A new session drops the old one's pending auto-send.
    h.clock->advance(0.3);
    token = h.coordinator->startSession(VoiceSessionCoordinator::Source::wakeWord, QString(), std::nullopt, true);
    h.coordinator->finalize(token, QStringLiteral("five"), VoiceWakeChime::none(), 1.0);
    h.coordinator->startSession(VoiceSessionCoordinator::Source::wakeWord, QStringLiteral("six"), std::nullopt, true);
    h.clock->advance(2);
    h.flush();
    EXPECT_EQ(h.panelMessages.size(), 3);
}

TEST(VoiceWakeOverlay, BlankFinalCannotBeForwardedAndSendsChimeOnce)
{
    Harness h;
    auto token = h.coordinator->startSession(VoiceSessionCoordinator::Source::wakeWord, QString(), std::nullopt, true);
    h.coordinator->finalize(token, QStringLiteral("  \n"), VoiceWakeChime::none(), std::nullopt);
    EXPECT_FALSE(h.model().forwardEnabled);

    token = h.coordinator->startSession(VoiceSessionCoordinator::Source::wakeWord, QString(), std::nullopt, true);
    h.coordinator->finalize(token, QStringLiteral("go"), VoiceWakeChime::system(QStringLiteral("Pop")), std::nullopt);
    h.overlay->beginSendUI(token, VoiceWakeChime::system(QStringLiteral("Pop")));
    h.overlay->beginSendUI(token, VoiceWakeChime::system(QStringLiteral("Pop")));
    EXPECT_EQ(h.chimes.size(), 1);
}

TEST(VoiceWakeOverlay, LevelsAreClampedAndThrottled)
{
    Harness h;
    const auto token
        = h.coordinator->startSession(VoiceSessionCoordinator::Source::wakeWord, QString(), std::nullopt, true);
    h.overlay->updateLevel(token, 0.3);
    EXPECT_DOUBLE_EQ(h.model().level, 0.3);
    h.clock->advance(0.05);
    h.overlay->updateLevel(token, 0.5);
    EXPECT_DOUBLE_EQ(h.model().level, 0.3);
    h.overlay->updateLevel(token, 0);
    EXPECT_DOUBLE_EQ(h.model().level, 0.0);
    h.clock->advance(0.1);
    h.overlay->updateLevel(token, 1.7);
    EXPECT_DOUBLE_EQ(h.model().level, 1.0);
    h.clock->advance(0.1);
    h.overlay->updateLevel(token, -0.2);
    EXPECT_DOUBLE_EQ(h.model().level, 0.0);
    h.overlay->dismiss(token, Reason::explicitDismiss, Outcome::empty);
    h.clock->advance(0.1);
    h.overlay->updateLevel(token, 0.5);
    EXPECT_DOUBLE_EQ(h.model().level, 0.0);
}

TEST(VoiceWakeOverlay, DismissalFadesByReasonAndReportsWhenDone)
{
    const struct
    {
        Reason reason;
        Outcome outcome;
        VoiceWakeOverlayPanel::Fade fade;
    } cases[] = {
        { Reason::empty, Outcome::empty, VoiceWakeOverlayPanel::Fade::shrink },
        { Reason::empty, Outcome::sent, VoiceWakeOverlayPanel::Fade::shrink },
        { Reason::explicitDismiss, Outcome::empty, VoiceWakeOverlayPanel::Fade::inPlace },
        { Reason::explicitDismiss, Outcome::sent, VoiceWakeOverlayPanel::Fade::drift },
    };
    for (const auto &c : cases) {
        Harness h(true);
        const auto token = h.coordinator->startSession(
            VoiceSessionCoordinator::Source::wakeWord, QStringLiteral("hi"), std::nullopt, true);
        ASSERT_TRUE(h.panel);
        EXPECT_EQ(h.earsOn, 1);
        ASSERT_EQ(h.panel->presents.size(), 1);
        EXPECT_TRUE(h.panel->presents.constFirst().second);
        h.overlay->dismiss(token, c.reason, c.outcome);
        EXPECT_EQ(h.panel->fades, QList<VoiceWakeOverlayPanel::Fade> { c.fade });
        // The session stays active while it fades.
        EXPECT_TRUE(h.model().isVisible);
        EXPECT_EQ(h.overlay->activeToken(), token);
        h.panel->completeFade();
        EXPECT_FALSE(h.model().isVisible);
        EXPECT_FALSE(h.overlay->activeToken());
        EXPECT_EQ(h.panel->orderedOut, 1);
        EXPECT_EQ(h.celebrations, c.outcome == Outcome::sent ? 1 : 0);
        EXPECT_EQ(h.blinks, c.outcome == Outcome::empty ? 1 : 0);
        EXPECT_EQ(h.earsOff, 1);
        EXPECT_FALSE(h.coordinator->session());
        h.flush();
        EXPECT_EQ(h.refreshes, 1);
    }
}

// A session that begins while the previous one's panel fades out keeps the panel.
TEST(VoiceWakeOverlay, ASessionOpenedDuringTheFadeSurvivesIt)
{
    for (const bool fadeCompletesLate : { false, true }) {
        Harness h(true);
        const auto first = h.coordinator->startSession(
            VoiceSessionCoordinator::Source::wakeWord, QStringLiteral("one"), std::nullopt, true);
        h.coordinator->dismiss(first, Reason::explicitDismiss, Outcome::empty);
        auto lateCompletion = h.panel->pendingCompletion;
        const auto second = h.coordinator->startSession(
            VoiceSessionCoordinator::Source::pushToTalk, QStringLiteral("two"), std::nullopt, true);
        // Shown again as a first show, not only moved while invisible.
        EXPECT_TRUE(h.panel->presents.constLast().second);
        if (fadeCompletesLate && lateCompletion)
            lateCompletion(); // a completion already on its way when the new session came
        h.flush();
        EXPECT_EQ(h.overlay->activeToken(), second) << fadeCompletesLate;
        EXPECT_TRUE(h.model().isVisible);
        EXPECT_EQ(h.model().text, QStringLiteral("two"));
        EXPECT_EQ(h.panel->orderedOut, 0);
        EXPECT_EQ(h.earsOff, 0);
        EXPECT_EQ(h.coordinator->session()->token, second);
        EXPECT_EQ(h.blinks, 1); // the first session's dismissal finished once
        EXPECT_EQ(h.refreshes, 1);
    }
}

TEST(VoiceWakeOverlay, HeadlessControllerPresentsAndDismissesAtOnce)
{
    Harness h;
    const auto token = h.coordinator->startSession(
        VoiceSessionCoordinator::Source::wakeWord, QStringLiteral("hi"), std::nullopt, true);
    EXPECT_TRUE(h.model().isVisible);
    EXPECT_EQ(h.earsOn, 0);
    h.overlay->dismiss(token, Reason::explicitDismiss, Outcome::sent);
    EXPECT_FALSE(h.model().isVisible);
    EXPECT_FALSE(h.overlay->activeToken());
    h.flush();
    EXPECT_EQ(h.celebrations, 0);
    EXPECT_EQ(h.refreshes, 0);
    // Nothing active: a tokenless dismissal is dropped.
    h.overlay->dismiss(std::nullopt, Reason::explicitDismiss, Outcome::empty);
    h.overlay->requestSend(std::nullopt, QStringLiteral("overlay_request"));
    h.flush();
    EXPECT_TRUE(h.panelMessages.isEmpty());
}

TEST(VoiceWakeOverlay, MeasuringAndPlacement)
{
    Harness h;
    h.coordinator->startSession(VoiceSessionCoordinator::Source::wakeWord, QString(), std::nullopt, true);
    EXPECT_EQ(h.overlay->measuredHeight(), 48);
    EXPECT_FALSE(h.model().isOverflowing);
    h.visible = QRect(0, 0, 1440, 875);
    EXPECT_EQ(h.overlay->targetFrame(), QRect(1060, 0, 380, 68));
    h.visible = QRect(1440, 30, 1920, 1050); // a second screen to the right, below a top bar
    EXPECT_EQ(h.overlay->targetFrame(), QRect(1440 + 1920 - 380, 30, 380, 68));

    QString longText;
    for (int i = 0; i < 200; ++i)
        longText += QStringLiteral("word%1 ").arg(i);
    const auto token = h.overlay->activeToken();
    h.overlay->updatePartial(*token, longText, std::nullopt);
    EXPECT_EQ(h.overlay->measuredHeight(), 400);
    EXPECT_TRUE(h.model().isOverflowing);
    EXPECT_EQ(h.overlay->targetFrame().height(), 420);

    // A line of text: at least the minimum height, and a second line makes it taller, still
    // below the cap.
    h.overlay->updatePartial(*token, QStringLiteral("open mail"), std::nullopt);
    const int oneLine = h.overlay->measuredHeight();
    EXPECT_GE(oneLine, 48);
    EXPECT_FALSE(h.model().isOverflowing);
    h.overlay->updatePartial(*token, QStringLiteral("open mail\nand read the newest one"), std::nullopt);
    EXPECT_GT(h.overlay->measuredHeight(), oneLine);
    EXPECT_LT(h.overlay->measuredHeight(), 400);
    // An empty styled text falls back to the plain text for measuring.
    h.overlay->updatePartial(*token, longText, VoiceOverlayText {});
    EXPECT_EQ(h.overlay->measuredHeight(), 400);

    h.visible.reset();
    EXPECT_EQ(h.overlay->targetFrame(), QRect());
}

TEST(VoiceWakeOverlay, StyledTranscriptRuns)
{
    using R = VoiceOverlayText::Role;
    const auto live = VoiceOverlayText::makeAttributed(QStringLiteral("open "), QStringLiteral("mail"), false);
    EXPECT_EQ(live.runs,
        (QList<VoiceOverlayText::Run> {
            { QStringLiteral("open "), R::label }, { QStringLiteral("mail"), R::tertiary } }));
    const auto final = VoiceOverlayText::makeAttributed(QStringLiteral("open "), QStringLiteral("mail"), true);
    EXPECT_EQ(final.runs.value(1).role, R::label);
    EXPECT_EQ(final.plainText(), QStringLiteral("open mail"));
    EXPECT_EQ(VoiceOverlayText::makeAttributed(QStringLiteral("a"), QString(), false).runs.size(), 1);
    EXPECT_TRUE(VoiceOverlayText::makeAttributed(QString(), QString(), false).isEmpty());
}

// The whole road of a spoken command: the runtime hears the trigger, the overlay shows the
// command live, and the final text goes to the chat panel with the send chime. The recognizer
// and audio are stand-ins (no microphone in a test run); their real versions have own tests.
TEST(VoiceWakeSessionBridge, ACaptureShowsLiveAndIsSentThroughThePanel)
{
    Harness h;
    FakeSpeechRecognizer *recognizer = nullptr;
    VoiceWakeRuntime::Dependencies deps;
    deps.supported = [] { return true; };
    deps.permissionsGranted = [] { return true; };
    deps.makeRecognizer = [&](const QString &) -> std::unique_ptr<SpeechRecognizer> {
        auto made = std::make_unique<FakeSpeechRecognizer>();
        recognizer = made.get();
        return made;
    };
    deps.makeCaptureSource = [] { return std::make_unique<FakeAudioCaptureSource>(); };
    deps.defaultInputDeviceUID = [] { return std::optional<QString>(QStringLiteral("mic")); };
    deps.aliveInputDeviceUIDs = [] { return QSet<QString> { QStringLiteral("mic") }; };
    deps.playChime = [&](const VoiceWakeChime &chime, const QString &reason) {
        h.chimes.append({ reason, chime.name });
    };
    QStringList forwarded;
    deps.forward = [&](QString text) -> QCoro::Task<VoiceWakeForwarder::ForwardResult> {
        forwarded << text;
        co_return VoiceWakeForwarder::ForwardResult { true, {} };
    };
    deps.clock = h.clock;
    VoiceWakeRuntime runtime(std::move(deps));
    runtime.setSessionHooks(VoiceWakeSessionBridge::hooks(*h.coordinator));
    VoiceWakeRuntime::Settings settings;
    settings.enabled = true;
    settings.config.triggers = { QStringLiteral("vantrel") };
    settings.config.triggerChime = VoiceWakeChime::none();
    settings.config.sendChime = VoiceWakeChime::system(QStringLiteral("Pop"));
    runtime.refresh(settings);
    ASSERT_TRUE(recognizer);

    auto words = [](std::initializer_list<std::tuple<const char *, double, double>> list) {
        QList<SpeechWordSegment> segments;
        QStringList text;
        for (const auto &[w, start, end] : list) {
            segments.append({ QString::fromUtf8(w), int(start * 100 + 0.5), int(end * 100 + 0.5) - 1, 0.9 });
            text << QString::fromUtf8(w);
        }
        return std::pair { text.join(QLatin1Char(' ')), segments };
    };
    auto [text1, seg1] = words({ { "vantrel", 0, 0.4 }, { "open", 1.0, 1.3 } });
    Q_EMIT recognizer->partialResult({ recognizer->openRun, text1, seg1, false });
    ASSERT_TRUE(h.coordinator->session());
    EXPECT_EQ(h.overlay->activeSource(), VoiceWakeOverlayController::Source::wakeWord);
    EXPECT_EQ(h.model().text, QStringLiteral("open"));
    EXPECT_TRUE(h.model().forwardEnabled);
    h.clock->advance(0.3);
    auto [text2, seg2] = words({ { "vantrel", 0, 0.4 }, { "open", 1.0, 1.3 }, { "mail", 1.35, 1.7 } });
    Q_EMIT recognizer->partialResult({ recognizer->openRun, text2, seg2, false });
    EXPECT_EQ(h.model().text, QStringLiteral("open mail"));
    EXPECT_EQ(h.model().attributed, VoiceOverlayText::makeAttributed(QString(), QStringLiteral("open mail"), false));
    EXPECT_FALSE(h.model().isFinal);

    h.clock->advance(1.2); // the speaker paused: final, sent at once
    EXPECT_FALSE(runtime.isCapturing());
    EXPECT_TRUE(h.model().isFinal);
    EXPECT_TRUE(h.model().isSending);
    EXPECT_EQ(
        h.chimes, (QList<std::pair<QString, QString>> { { QStringLiteral("overlay.send"), QStringLiteral("Pop") } }));
    h.flush();
    EXPECT_EQ(h.panelMessages, (QList<std::pair<QString, double>> { { QStringLiteral("open mail"), 0.6 } }));
    EXPECT_TRUE(forwarded.isEmpty());
    h.clock->advance(0.3);
    EXPECT_FALSE(h.model().isVisible);

    // Voice wake switched off during a capture takes its session down without sending.
    h.clock->advance(1.0);
    Q_EMIT recognizer->partialResult({ recognizer->openRun, text1, seg1, false });
    ASSERT_TRUE(runtime.isCapturing());
    ASSERT_TRUE(h.coordinator->session());
    settings.enabled = false;
    runtime.refresh(settings);
    EXPECT_FALSE(h.coordinator->session());
    EXPECT_FALSE(h.model().isVisible);
    h.flush();
    EXPECT_EQ(h.panelMessages.size(), 1);
}
