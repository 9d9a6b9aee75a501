#include "Vantrel/StatusItem/CritterStatusLabel.h"

#include <QPainter>

#include <gtest/gtest.h>

using namespace vantrel;

namespace {
struct Rig
{
    qint64 now = 1'000'000;
    double next = 0.5; // every random draw returns this
    CritterStatusLabel label { [this] { return now; }, [this] { return next; } };
};

CritterLabelInputs awake()
{
    CritterLabelInputs in;
    in.gatewayStatus.kind = GatewayProcessStatus::Case::running;
    return in;
}
} // namespace

TEST(CritterStatusLabelTests, InitialDueTimesAreDrawnFromNow)
{
    Rig rig;
    EXPECT_EQ(rig.label.nextBlink(), rig.now + 6000); // U(3.5, 8.5) at 0.5
    EXPECT_EQ(rig.label.nextWiggle(), rig.now + 10250); // U(6.5, 14)
    EXPECT_EQ(rig.label.nextEarWiggle(), rig.now + 10500); // U(7, 14)
}

TEST(CritterStatusLabelTests, TickBlinksWhenDueAndReturns)
{
    Rig rig;
    rig.label.setInputs(awake());
    EXPECT_TRUE(rig.label.clockRunning());
    rig.now += 6000;
    rig.label.tick(rig.now);
    EXPECT_DOUBLE_EQ(rig.label.blinkAmount(), 1);
    EXPECT_EQ(rig.label.nextBlink(), rig.now + 6000);
    rig.label.advance(rig.now + 159);
    EXPECT_DOUBLE_EQ(rig.label.blinkAmount(), 1);
    rig.label.advance(rig.now + 160);
    EXPECT_DOUBLE_EQ(rig.label.blinkAmount(), 0);
}

TEST(CritterStatusLabelTests, LongOverdueTimerFiresOnceAndRedraws)
{
    Rig rig;
    rig.label.setInputs(awake());
    rig.now += 60'000;
    rig.next = 1.0;
    rig.label.tick(rig.now);
    EXPECT_EQ(rig.label.nextWiggle(), rig.now + 14000);
    EXPECT_NE(rig.label.wiggleAngle(rig.now + 100), 0);
}

TEST(CritterStatusLabelTests, ScurriesWhileWorkingEvenWhenIdle)
{
    Rig rig;
    auto in = awake();
    in.isWorking = true;
    rig.next = 1.0;
    rig.label.setInputs(in);
    // The first tick ran at once; the offset heads to +0.6 points.
    EXPECT_GT(rig.label.wiggleOffset(rig.now + 120), 0.5);
    EXPECT_FALSE(rig.label.badge().has_value());
}

TEST(CritterStatusLabelTests, AnimationsOffStopsClockAndIgnoresBlinkTick)
{
    Rig rig;
    auto in = awake();
    in.animationsEnabled = false;
    in.hasUnreadMessage = true;
    in.iconState = IconState::workingMain(ActivityKind::tool(ToolKind::bash));
    rig.label.setInputs(in);
    EXPECT_FALSE(rig.label.clockRunning());
    in.blinkTick = 1;
    rig.label.setInputs(in);
    EXPECT_DOUBLE_EQ(rig.label.blinkAmount(), 0);
    EXPECT_EQ(rig.label.dot(), CritterStatusLabel::Dot::unread);
    ASSERT_TRUE(rig.label.badge().has_value());
    EXPECT_EQ(rig.label.badge()->symbolName, QStringLiteral("chevron.left.slash.chevron.right"));
}

TEST(CritterStatusLabelTests, BlinkTickBlinksAtOnceWithoutMovingDueTime)
{
    Rig rig;
    auto in = awake();
    rig.label.setInputs(in);
    const qint64 due = rig.label.nextBlink();
    in.blinkTick = 1;
    rig.label.setInputs(in);
    EXPECT_DOUBLE_EQ(rig.label.blinkAmount(), 1);
    EXPECT_EQ(rig.label.nextBlink(), due);
}

TEST(CritterStatusLabelTests, EarBoostResetsMotionAndRedrawsTimersWhenLeft)
{
    Rig rig;
    auto in = awake();
    rig.next = 1.0;
    rig.label.setInputs(in);
    rig.now += 14'000;
    rig.label.tick(rig.now);
    EXPECT_NE(rig.label.wiggleAngle(rig.now + 50), 0);
    in.earBoostActive = true;
    rig.label.setInputs(in);
    EXPECT_DOUBLE_EQ(rig.label.wiggleAngle(rig.now + 50), 0);
    EXPECT_DOUBLE_EQ(rig.label.wiggleOffset(rig.now + 50), 0);
    EXPECT_FALSE(rig.label.clockRunning());
    rig.now += 5000;
    rig.next = 0;
    in.earBoostActive = false;
    rig.label.setInputs(in);
    EXPECT_TRUE(rig.label.clockRunning());
    EXPECT_EQ(rig.label.nextBlink(), rig.now + 3500);
}

TEST(CritterStatusLabelTests, IdleClockSleepsUntilTheNextDueMotion)
{
    Rig rig;
    rig.label.setInputs(awake());
    // Blink 6 s, legs 8 s, wiggle 10.25 s, ears 10.5 s: nothing to do before the blink.
    ASSERT_TRUE(rig.label.nextTickAt().has_value());
    EXPECT_EQ(*rig.label.nextTickAt(), rig.now + 6000);
    EXPECT_FALSE(rig.label.nextFrameAt().has_value());
    rig.now += 6000;
    rig.label.tick(rig.now);
    EXPECT_EQ(*rig.label.nextTickAt(), rig.now + 2000); // the legs, drawn before the blink
}

TEST(CritterStatusLabelTests, WorkTicksAtTheScurryInterval)
{
    Rig rig;
    auto in = awake();
    rig.label.setInputs(in);
    in.iconState = IconState::workingMain(ActivityKind::tool(ToolKind::bash));
    rig.label.setInputs(in);
    EXPECT_EQ(*rig.label.nextTickAt(), rig.now + CritterStatusLabel::defaultTiming.tickIntervalMs);
    in.iconState = IconState::idle();
    rig.label.setInputs(in);
    EXPECT_EQ(*rig.label.nextTickAt(), rig.label.nextBlink());
}

TEST(CritterStatusLabelTests, SteppedMotionWakesOnlyForItsReturn)
{
    Rig rig;
    rig.label.setInputs(awake());
    rig.now += 6000;
    rig.label.tick(rig.now);
    // A blink is a step: no frames in between, one wake-up when it opens again.
    ASSERT_TRUE(rig.label.nextFrameAt().has_value());
    EXPECT_EQ(*rig.label.nextFrameAt(), rig.now + 160);
    rig.label.frame(rig.now + 160);
    EXPECT_DOUBLE_EQ(rig.label.blinkAmount(), 0);
    EXPECT_FALSE(rig.label.nextFrameAt().has_value());
}

TEST(CritterStatusLabelTests, WiggleDrawsFramesUntilTheSpringRests)
{
    Rig rig;
    rig.next = 1.0;
    rig.label.setInputs(awake());
    rig.now += 14'000; // everything due: the wiggle among them
    rig.label.tick(rig.now);
    const int frameMs = CritterStatusLabel::defaultTiming.frameIntervalMs;
    qint64 t = rig.now;
    int frames = 0;
    while (auto next = rig.label.nextFrameAt()) {
        ASSERT_LE(*next - t, frameMs);
        t = *next;
        rig.label.frame(t);
        ASSERT_LT(++frames, 100);
    }
    // Out for 360 ms, then back; at rest well before the spring's one-second limit.
    EXPECT_GT(t, rig.now + 360);
    EXPECT_LT(t, rig.now + 360 + 700);
    EXPECT_DOUBLE_EQ(rig.label.wiggleAngle(t), 0);
    EXPECT_DOUBLE_EQ(rig.label.wiggleOffset(t), 0);
}

TEST(CritterStatusLabelTests, NoTimersWithoutMotion)
{
    Rig rig;
    auto in = awake();
    in.isSleeping = true;
    rig.label.setInputs(in);
    EXPECT_FALSE(rig.label.nextTickAt().has_value());
    EXPECT_FALSE(rig.label.nextFrameAt().has_value());
}

TEST(CritterStatusLabelTests, Dots)
{
    struct Case
    {
        bool unread, paused, sleeping;
        GatewayProcessStatus::Case status;
        CritterStatusLabel::Dot dot;
    };
    using K = GatewayProcessStatus::Case;
    using D = CritterStatusLabel::Dot;
    const Case cases[] = {
        { false, false, false, K::failed, D::failed },
        { false, false, false, K::stopped, D::stopped },
        { false, false, false, K::starting, D::none },
        { false, false, false, K::running, D::none },
        { false, true, false, K::failed, D::none },
        { false, false, true, K::failed, D::none },
        { true, true, false, K::failed, D::unread },
        { true, false, true, K::stopped, D::unread },
        { true, false, false, K::failed, D::unread },
    };
    for (const auto &c : cases) {
        Rig rig;
        auto in = awake();
        in.hasUnreadMessage = c.unread;
        in.isPaused = c.paused;
        in.isSleeping = c.sleeping;
        in.gatewayStatus.kind = c.status;
        rig.label.setInputs(in);
        EXPECT_EQ(rig.label.dot(), c.dot);
    }
}

TEST(CritterStatusLabelTests, BadgeProminenceAndPausedSleepingLooks)
{
    Rig rig;
    auto in = awake();
    in.iconState = IconState::workingOther(ActivityKind::job());
    rig.label.setInputs(in);
    EXPECT_EQ(rig.label.badge()->prominence, CritterIconRenderer::Badge::Prominence::secondary);
    in.iconState = IconState::overridden(ActivityKind::tool(ToolKind::read));
    rig.label.setInputs(in);
    EXPECT_EQ(rig.label.badge()->prominence, CritterIconRenderer::Badge::Prominence::overridden);

    const QColor ink(0, 0, 0);
    const QImage working = rig.label.iconImage(ink);
    in.isPaused = true;
    rig.label.setInputs(in);
    EXPECT_EQ(rig.label.iconImage(ink), CritterIconRenderer::makeRestingIcon(ink));
    EXPECT_NE(working, CritterIconRenderer::makeRestingIcon(ink));
    in.isPaused = false;
    in.isSleeping = true;
    rig.label.setInputs(in);
    EXPECT_EQ(rig.label.iconImage(ink), CritterIconRenderer::makeSleepingIcon(ink));
}

TEST(CritterStatusLabelTests, RenderBakesDotAndOffset)
{
    Rig rig;
    auto in = awake();
    in.animationsEnabled = false;
    in.hasUnreadMessage = true;
    rig.label.setInputs(in);
    const QImage image = rig.label.render(Qt::black, rig.now);
    ASSERT_EQ(image.size(), QSize(36, 36));
    // The dot's centre: 4 points from the top and right edges.
    EXPECT_EQ(image.pixelColor(28, 8).rgb(), QColor(59, 130, 246).rgb());
    // At rest the critter lands where the renderer put it.
    const QImage plain = CritterStatusLabel::withHalo(CritterIconRenderer::makeRestingIcon(Qt::black), Qt::black);
    EXPECT_EQ(qAlpha(image.pixel(18, 30)), qAlpha(plain.pixel(18, 30)));
}

TEST(CritterStatusLabelTests, TheCritterAtRestIsOneImageThatABlinkComesBackTo)
{
    Rig rig;
    rig.label.setInputs(awake());
    const QColor ink(0, 0, 0);
    const QImage rest = rig.label.render(ink, rig.now);
    // What a frame that turns and shifts by nothing would draw: the critter itself, on its rim.
    QImage drawn(rest.size(), QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    {
        QPainter painter(&drawn);
        QImage plain = CritterStatusLabel::withHalo(rig.label.iconImage(ink), ink);
        plain.setDevicePixelRatio(1);
        painter.drawImage(QPointF(0, 0), plain);
    }
    drawn.setDevicePixelRatio(rest.devicePixelRatio());
    EXPECT_EQ(rest, drawn);

    rig.now += 6000;
    rig.label.tick(rig.now); // the blink
    EXPECT_NE(rig.label.render(ink, rig.now), rest);
    rig.label.frame(rig.now + 160);
    // Open again: the same image as before the blink, not a new drawing of it.
    EXPECT_EQ(rig.label.render(ink, rig.now + 160).cacheKey(), rest.cacheKey());
}

TEST(CritterStatusLabelTests, TheLegsAreNotDrawnSoTheirReturnWakesNothing)
{
    Rig rig;
    auto in = awake();
    rig.label.setInputs(in);
    in.sendCelebrationTick = 1;
    rig.label.setInputs(in);
    EXPECT_GT(rig.label.legWiggle(), 0);
    EXPECT_FALSE(rig.label.nextFrameAt().has_value());
    // The next wake-up (here the blink's tick) brings them back to rest.
    rig.now += 6000;
    rig.label.tick(rig.now);
    EXPECT_DOUBLE_EQ(rig.label.legWiggle(), 0);
    EXPECT_EQ(*rig.label.nextFrameAt(), rig.now + 160); // only the blink's return
}
