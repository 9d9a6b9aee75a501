// The talk overlay's model, the orb's animation rules and click handling, and the orb view
// offscreen.

#include "Vantrel/Support/Widgets/AppAccessibility.h"
#include "Vantrel/Talk/TalkOrbGeometry.h"
#include "Vantrel/Talk/TalkOverlayController.h"
#include "Vantrel/Talk/Widgets/TalkOrbView.h"
#include "Vantrel/Talk/Widgets/TalkOverlayPanel.h"

#include "../Support/ReadableTexts.h"
#include "TestSupport.h"
#include "WaitUntil.h"

#include <QAccessible>
#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

using namespace vantrel;
using Action = TalkOrbGeometry::ClickTracker::Action;

namespace {

// Records what the controller asks of the panel; the test ends dismissals.
class RecordingSurface final : public TalkOverlaySurface
{
public:
    QList<bool> presents;
    QList<std::function<void()>> dismissals;
    void present(bool animate) override { presents << animate; }
    void dismiss(std::function<void()> completion) override { dismissals << std::move(completion); }
};

} // namespace

TEST(TalkOverlay, LevelIsClampedAndOnlySetWhileVisible)
{
    TalkOverlayController overlay;
    overlay.updateLevel(0.5);
    EXPECT_EQ(overlay.model().level, 0);
    overlay.present();
    for (auto [in, out] : { std::pair { 0.5, 0.5 }, { 1.7, 1.0 }, { -0.2, 0.0 } }) {
        overlay.updateLevel(in);
        EXPECT_EQ(overlay.model().level, out);
    }
}

TEST(TalkOverlay, PresentReusesThePanelAndAnimatesOnlyFromHidden)
{
    TalkOverlayController overlay;
    overlay.dismiss(); // before any present: only the flag
    EXPECT_FALSE(overlay.model().isVisible);
    RecordingSurface surface;
    int made = 0;
    overlay.setSurfaceFactory([&]() -> TalkOverlaySurface * {
        ++made;
        return &surface;
    });
    overlay.present();
    overlay.present();
    EXPECT_EQ(made, 1);
    EXPECT_EQ(surface.presents, (QList<bool> { true, false }));
    overlay.dismiss();
    EXPECT_TRUE(overlay.model().isVisible); // until the animation ends
    surface.dismissals.takeFirst()();
    EXPECT_FALSE(overlay.model().isVisible);
}

TEST(TalkOverlay, PresentDuringDismissalKeepsThePanel)
{
    TalkOverlayController overlay;
    RecordingSurface surface;
    overlay.setSurfaceFactory([&]() -> TalkOverlaySurface * { return &surface; });
    overlay.present();
    overlay.dismiss();
    overlay.present();
    surface.dismissals.takeFirst()();
    EXPECT_TRUE(overlay.model().isVisible);
}

TEST(TalkOverlay, PhaseAndPauseChangeOnlyOnRealChanges)
{
    TalkOverlayController overlay;
    int changes = 0;
    QObject::connect(&overlay, &TalkOverlayController::modelChanged, [&] { ++changes; });
    overlay.updatePhase(TalkModePhase::listening);
    overlay.updatePhase(TalkModePhase::listening);
    overlay.updatePaused(true);
    overlay.updatePaused(true);
    EXPECT_EQ(changes, 2);
}

TEST(TalkOrb, PanelSitsFlushTopRight)
{
    EXPECT_EQ(TalkOverlayPanel::targetFrame(QRect(0, 25, 1512, 919)), QRect(1072, 25, 440, 440));
}

TEST(TalkOrb, PanelKeepsClearOfTheTrayIcon)
{
    // The opaque disc's square: what shows of the panel without a compositor.
    const QRect disc(320, 0, 120, 120);
    struct Case
    {
        const char *what;
        QRect available;
        std::optional<QRect> tray;
        QPoint expected;
    };
    const Case cases[] = {
        { "no tray icon", QRect(0, 0, 1024, 768), std::nullopt, QPoint(584, 0) },
        { "an icon in the corner: below it", QRect(0, 0, 1024, 768), QRect(960, 0, 24, 24), QPoint(584, 32) },
        { "an icon elsewhere", QRect(0, 0, 1024, 768), QRect(1000, 744, 24, 24), QPoint(584, 0) },
        { "an icon at the top left", QRect(0, 0, 1024, 768), QRect(0, 0, 24, 24), QPoint(584, 0) },
        { "a panel with a strut", QRect(0, 24, 1024, 744), QRect(960, 0, 24, 24), QPoint(584, 32) },
        { "no room below: left of it", QRect(0, 0, 1024, 140), QRect(960, 0, 24, 24), QPoint(512, 0) },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QRect frame = TalkOrbGeometry::panelFrame(c.available, 440, disc, c.tray);
        EXPECT_EQ(frame, QRect(c.expected, QSize(440, 440)));
        if (c.tray) {
            EXPECT_FALSE(disc.translated(frame.topLeft()).intersects(*c.tray));
        }
        EXPECT_TRUE(c.available.contains(disc.translated(frame.topLeft())));
    }
}

TEST(TalkOrb, ThePanelIsShapedToWhatTheOrbDraws)
{
    TalkOverlayController overlay;
    TalkOrbView view(&overlay, [] { return std::nullopt; }, {});
    int changes = 0;
    QObject::connect(&view, &TalkOrbView::shapeChanged, &view, [&] { ++changes; });
    const QPoint centre = view.orbRect().center().toPoint();
    const QPoint close = view.closeButtonRect().center().toPoint();
    const QPoint farCorner(20, 400);
    // With a compositor: the rings' reach, the close button; clicks elsewhere pass.
    EXPECT_TRUE(view.isComposited());
    EXPECT_TRUE(view.shape().contains(centre));
    EXPECT_TRUE(view.shape().contains(centre + QPoint(-95, 0)));
    EXPECT_TRUE(view.shape().contains(close));
    EXPECT_FALSE(view.shape().contains(farCorner));
    // Without: the disc only, and the close button while it shows.
    view.setComposited(false);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(QRect(320, 0, 120, 120).contains(view.shape().boundingRect()));
    EXPECT_TRUE(view.shape().contains(centre + QPoint(-55, 0)));
    EXPECT_FALSE(view.shape().contains(close));
    // The notice under the orb comes and goes with the shape.
    overlay.updateNotice(QStringLiteral("Talk Mode can't listen: no usable audio input device available."));
    EXPECT_EQ(changes, 2);
    const QRectF notice = view.noticeRect(overlay.model().notice);
    EXPECT_TRUE(view.shape().contains(notice.center().toPoint()));
    overlay.updateNotice(QString());
    EXPECT_EQ(changes, 3);
    EXPECT_FALSE(view.shape().contains(notice.center().toPoint()));
}

TEST(TalkOrb, ThePanelTakesItsShapeAndPlaceWhenPresented)
{
    TalkOverlayController overlay;
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect icon(available.right() - 40, available.top(), 24, 24);
    TalkOverlayPanel::Surroundings surroundings;
    surroundings.trayIcon = [icon]() -> std::optional<QRect> { return icon; };
    surroundings.composited = [] { return false; };
    TalkOverlayPanel panel(
        &overlay, [] { return std::nullopt; }, nullptr, surroundings);
    panel.present(false);
    EXPECT_FALSE(panel.orb()->isComposited());
    EXPECT_EQ(panel.window()->mask(), panel.orb()->shape());
    EXPECT_EQ(panel.window()->geometry().right(), available.right());
    const QRect shown = panel.orb()->shape().boundingRect().translated(panel.window()->geometry().topLeft());
    EXPECT_FALSE(shown.intersects(icon));
    EXPECT_EQ(shown.top(), icon.bottom() + 1 + TalkOrbGeometry::trayClearance);
}

// The tray host may lay its icons out again while the orb shows (another app's icon arrives, its
// panel is resized): the orb keeps clear of the icon where it is now, until the user moves it.
TEST(TalkOrb, PanelFollowsTheTrayIconUntilTheUserMovesIt)
{
    TalkOverlayController overlay;
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QRect icon(available.left(), available.top(), 24, 24);
    TalkOverlayPanel::Surroundings surroundings;
    surroundings.trayIcon = [&icon]() -> std::optional<QRect> { return icon; };
    surroundings.composited = [] { return false; };
    TalkOverlayPanel panel(
        &overlay, [] { return std::nullopt; }, nullptr, surroundings);
    panel.present(false);
    QWidget *window = panel.window();
    const auto shown = [&] { return panel.orb()->shape().boundingRect().translated(window->geometry().topLeft()); };
    ASSERT_FALSE(shown().intersects(icon));
    const QRect first = window->geometry();

    // The icon moves to where the orb shows: the orb moves out of its way.
    icon = QRect(shown().center() - QPoint(12, 12), QSize(24, 24));
    EXPECT_TRUE(vantrel::test::waitUntil([&] { return !shown().intersects(icon); }, 10000));
    EXPECT_NE(window->geometry(), first);

    // Taken elsewhere by the user, it stays there whatever the tray does.
    const QPoint userPlace = window->geometry().topLeft() - QPoint(200, 0);
    window->move(userPlace);
    icon = QRect(shown().center() - QPoint(12, 12), QSize(24, 24));
    auto *follow = window->findChild<QTimer *>(QStringLiteral("trayFollow"));
    ASSERT_NE(follow, nullptr);
    QSignalSpy looks(follow, &QTimer::timeout);
    EXPECT_TRUE(vantrel::test::waitUntil([&] { return looks.count() >= 2; }, 10000));
    EXPECT_EQ(window->geometry().topLeft(), userPlace);

    // Dismissed, it stops looking.
    window->hide();
    EXPECT_TRUE(vantrel::test::waitUntil([&] { return !follow->isActive(); }, 10000));
}

TEST(TalkOrb, AccentColour)
{
    for (const auto &bad : { std::optional<QString>(), std::optional<QString>(QString()),
             std::optional<QString>(QStringLiteral("12345")), std::optional<QString>(QStringLiteral("#GGGGGG")) })
        EXPECT_EQ(TalkOrbGeometry::accent(bad), QColor(0x4F, 0x7A, 0x9A));
    EXPECT_EQ(TalkOrbGeometry::accent(QStringLiteral(" #112233 ")), QColor(0x11, 0x22, 0x33));
    EXPECT_EQ(TalkOrbGeometry::accent(QStringLiteral("112233")), QColor(0x11, 0x22, 0x33));
}

TEST(TalkOrb, RingsAndBallFollowPhaseAndLevel)
{
    // Listening at level 0: rings from 0.75 to 1.25 at base opacity 0.58; at level 1 from 0.9
    // to 2.1 at 0.86, and the ball swells to 1.12.
    const double t0 = 0.0; // ring 0 at progress 0
    EXPECT_DOUBLE_EQ(TalkOrbGeometry::rings(TalkModePhase::listening, 0, t0)[0].scale, 0.75);
    EXPECT_DOUBLE_EQ(TalkOrbGeometry::rings(TalkModePhase::listening, 0, t0)[0].opacity, 0.58);
    EXPECT_NEAR(TalkOrbGeometry::rings(TalkModePhase::listening, 0, 0.999 / 0.9)[0].scale, 1.25, 0.001);
    EXPECT_DOUBLE_EQ(TalkOrbGeometry::rings(TalkModePhase::listening, 1, t0)[0].scale, 0.9);
    EXPECT_NEAR(TalkOrbGeometry::rings(TalkModePhase::listening, 1, 0.999 / 0.9)[0].scale, 2.1, 0.002);
    EXPECT_DOUBLE_EQ(TalkOrbGeometry::rings(TalkModePhase::listening, 1, t0)[0].opacity, 0.86);
    EXPECT_DOUBLE_EQ(TalkOrbGeometry::ballScale(TalkModePhase::listening, 1, 5), 1.12);
    EXPECT_DOUBLE_EQ(TalkOrbGeometry::ballScale(TalkModePhase::thinking, 1, 5), 1.0);
    EXPECT_NE(TalkOrbGeometry::ballScale(TalkModePhase::speaking, 0, 0.2), 1.0);
    // Rings are staggered: at the start of a cycle the next ring is already part of the way out,
    // between the first ring's smallest and largest size.
    const auto idle = TalkOrbGeometry::rings(TalkModePhase::idle, 0, t0);
    EXPECT_GT(idle[1].scale, idle[0].scale);
    EXPECT_LT(idle[1].scale, 1.25);
    EXPECT_DOUBLE_EQ(TalkOrbGeometry::orbitArcs(2)[0].rotationDegrees, 84);
    EXPECT_DOUBLE_EQ(TalkOrbGeometry::orbitArcs(2)[1].rotationDegrees, -70);
}

TEST(TalkOrb, ClicksDoubleClicksAndDrags)
{
    TalkOrbGeometry::ClickTracker clicks;
    // A double click: the first release toggles, the second press stops, its release does nothing.
    EXPECT_EQ(clicks.press({ 0, 0 }, 1), Action::none);
    EXPECT_EQ(clicks.release(), Action::singleClick);
    EXPECT_EQ(clicks.press({ 0, 0 }, 2), Action::doubleClick);
    EXPECT_EQ(clicks.release(), Action::none);
    EXPECT_EQ(clicks.press({ 0, 0 }, 3), Action::none);
    EXPECT_EQ(clicks.release(), Action::none);
    // Under 2 points of movement is still a click; more is a drag and no click.
    clicks.press({ 10, 10 }, 1);
    EXPECT_EQ(clicks.move({ 11, 10.5 }), Action::none);
    EXPECT_EQ(clicks.release(), Action::singleClick);
    clicks.press({ 10, 10 }, 1);
    EXPECT_EQ(clicks.move({ 11, 11 }), Action::dragStart);
    EXPECT_EQ(clicks.move({ 20, 20 }), Action::none);
    EXPECT_EQ(clicks.release(), Action::none);
}

TEST(TalkOrb, ViewAnimatesOnlyWhileShownAndNotPausedAndClicksToggle)
{
    TalkOverlayController overlay;
    int toggles = 0, stops = 0;
    TalkOrbView::Actions actions;
    actions.togglePause = [&] { ++toggles; };
    actions.stopSpeaking = [&] { ++stops; };
    TalkOrbView view(
        &overlay, [] { return std::nullopt; }, actions);
    EXPECT_FALSE(view.isAnimating());
    view.show();
    EXPECT_TRUE(view.isAnimating());
    overlay.updatePaused(true);
    EXPECT_FALSE(view.isAnimating());
    overlay.updatePaused(false);
    EXPECT_TRUE(view.isAnimating());

    const QPointF centre = view.orbRect().center();
    const QPointF global = view.mapToGlobal(centre);
    QMouseEvent press(QEvent::MouseButtonPress, centre, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QMouseEvent doubleClick(
        QEvent::MouseButtonDblClick, centre, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &press);
    QApplication::sendEvent(&view, &release);
    QApplication::sendEvent(&view, &doubleClick);
    QApplication::sendEvent(&view, &release);
    EXPECT_EQ(toggles, 1);
    EXPECT_EQ(stops, 1);
    // Outside the orb nothing happens.
    QMouseEvent farPress(QEvent::MouseButtonPress, QPointF(20, 400), view.mapToGlobal(QPointF(20, 400)), Qt::LeftButton,
        Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &farPress);
    QApplication::sendEvent(&view, &release);
    EXPECT_EQ(toggles, 1);
    view.hide();
    EXPECT_FALSE(view.isAnimating());
}

// A screen reader hears the orb's phase and its notice, and does what its clicks do.
TEST(TalkOrb, AReaderHearsThePhaseAndTheNoticeAndDoesWhatTheClicksDo)
{
    AppAccessibility::install();
    TalkOverlayController overlay;
    overlay.updateNotice(QStringLiteral("Talk Mode can't listen: no usable audio input device available."));
    int toggles = 0, stops = 0, exits = 0;
    TalkOrbView::Actions actions;
    actions.togglePause = [&] { ++toggles; };
    actions.stopSpeaking = [&] { ++stops; };
    actions.exitTalkMode = [&] { ++exits; };
    TalkOrbView view(
        &overlay, [] { return std::nullopt; }, actions);
    view.show();
    QAccessibleInterface *orb = QAccessible::queryAccessibleInterface(&view);
    EXPECT_EQ(orb->role(), QAccessible::Button);
    EXPECT_EQ(orb->text(QAccessible::Name), QStringLiteral("Talk Mode, idle"));
    EXPECT_EQ(orb->text(QAccessible::Description), overlay.model().notice);
    const QList<test::UnreadableText> unread = test::unreadableTexts(&view);
    EXPECT_TRUE(unread.isEmpty()) << test::describe(unread).toStdString();
    overlay.updatePaused(true);
    EXPECT_EQ(orb->text(QAccessible::Name), QStringLiteral("Talk Mode, idle, paused"));

    const QStringList names = orb->actionInterface()->actionNames();
    ASSERT_GE(names.size(), 3);
    EXPECT_EQ(names.first(), QAccessibleActionInterface::pressAction());
    for (const QString &name : names.mid(0, 3))
        orb->actionInterface()->doAction(name);
    EXPECT_EQ(toggles, 1);
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(exits, 1);
}
