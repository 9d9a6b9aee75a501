#include "Vantrel/StatusItem/HoverHUDController.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace vantrel;
using vantrel::test::runPastArmedTimers;
using vantrel::test::waitUntil;

namespace {
class FakeWindow : public HoverPanelWindow
{
public:
    QStringList calls;
    QRect current;
    bool visible = false;
    std::function<void(QPoint)> monitor;
    std::function<void()> pendingHidden;

    void refreshContent() override { calls << QStringLiteral("refresh"); }
    QRect frame() const override { return current; }
    void animatePresent(const QRect &, const QRect &to, int ms) override
    {
        calls << QStringLiteral("present %1").arg(ms);
        current = to;
        visible = true;
    }
    void animateFrame(const QRect &to, int ms) override
    {
        calls << QStringLiteral("move %1").arg(ms);
        current = to;
    }
    void animateDismissAndHide(int, int dy, int ms, std::function<void()> onHidden) override
    {
        calls << QStringLiteral("dismiss %1 %2").arg(dy).arg(ms);
        visible = false;
        onHidden();
    }
    void orderOut() override { calls << QStringLiteral("orderOut"); }
    void installClickMonitor(std::function<void(QPoint)> onPress) override
    {
        calls << QStringLiteral("monitor on");
        monitor = std::move(onPress);
    }
    void removeClickMonitor() override
    {
        calls << QStringLiteral("monitor off");
        monitor = {};
    }
};

struct HoverHUDControllerRig
{
    FakeWindow window;
    QList<HoverHUDController::AnchorProvider> opened;
    HoverHUDController hud { [this] { return &window; },
        [] {
            return QList<HoverScreen> { { QRect(0, 0, 1920, 1080), QRect(0, 30, 1920, 1050) } };
        },
        [this](HoverHUDController::AnchorProvider a) { opened << a; }, { 20, 30 } };
    HoverHUDController::AnchorProvider anchor = [] { return std::optional<QRect>(QRect(900, 0, 24, 30)); };
};

class Activity : public WorkActivitySource
{
public:
    IconState state = IconState::idle();
    std::optional<WorkActivity> now;
    std::optional<QString> last;
    IconState iconState() const override { return state; }
    std::optional<WorkActivity> current() const override { return now; }
    std::optional<QString> lastToolLabel() const override { return last; }
    QString mainSessionKey() const override { return QStringLiteral("main"); }
};
} // namespace

TEST(HoverHUDControllerTests, ShowsAfterDelayAndHidesAfterLeaving)
{
    HoverHUDControllerRig rig;
    rig.hud.statusItemHoverChanged(true, rig.anchor);
    EXPECT_TRUE(rig.hud.isShowPending());
    EXPECT_FALSE(rig.hud.model().isVisible);
    ASSERT_TRUE(waitUntil([&] { return rig.hud.model().isVisible; }));
    EXPECT_EQ(rig.window.current, QRect(732, 38, 360, 74));
    EXPECT_TRUE(rig.window.calls.contains(QStringLiteral("present 180")));
    EXPECT_TRUE(rig.window.calls.contains(QStringLiteral("monitor on")));

    // Onto the panel: stays; off both: hides after the delay.
    rig.hud.statusItemHoverChanged(false, rig.anchor);
    rig.hud.panelHoverChanged(true);
    EXPECT_FALSE(rig.hud.isDismissPending());
    rig.hud.panelHoverChanged(false);
    EXPECT_TRUE(rig.hud.isDismissPending());
    ASSERT_TRUE(waitUntil([&] { return !rig.hud.model().isVisible; }));
    EXPECT_TRUE(rig.window.calls.contains(QStringLiteral("dismiss -6 140")));
    EXPECT_TRUE(rig.window.calls.contains(QStringLiteral("monitor off")));
}

TEST(HoverHUDControllerTests, QuickPassShowsNothing)
{
    HoverHUDControllerRig rig;
    rig.hud.statusItemHoverChanged(true, rig.anchor);
    rig.hud.statusItemHoverChanged(false, rig.anchor);
    runPastArmedTimers({ &rig.hud });
    EXPECT_FALSE(rig.hud.model().isVisible);
    EXPECT_FALSE(rig.window.calls.contains(QStringLiteral("present 180")));
}

TEST(HoverHUDControllerTests, SuppressionHidesAndBlocksUntilNextEntry)
{
    HoverHUDControllerRig rig;
    rig.hud.statusItemHoverChanged(true, rig.anchor);
    ASSERT_TRUE(waitUntil([&] { return rig.hud.model().isVisible; }));
    rig.hud.setSuppressed(true);
    EXPECT_FALSE(rig.hud.model().isVisible);
    rig.hud.statusItemHoverChanged(true, rig.anchor);
    EXPECT_FALSE(rig.hud.isShowPending());
    rig.hud.setSuppressed(false);
    runPastArmedTimers({ &rig.hud });
    EXPECT_FALSE(rig.hud.model().isVisible);
    rig.hud.statusItemHoverChanged(true, rig.anchor);
    EXPECT_TRUE(waitUntil([&] { return rig.hud.model().isVisible; }));
}

TEST(HoverHUDControllerTests, OutsideClickAndPanelTap)
{
    HoverHUDControllerRig rig;
    rig.hud.openChat();
    EXPECT_TRUE(rig.opened.isEmpty()); // no anchor yet
    rig.hud.statusItemHoverChanged(true, rig.anchor);
    ASSERT_TRUE(waitUntil([&] { return rig.hud.model().isVisible; }));
    ASSERT_TRUE(rig.window.monitor);
    rig.window.monitor(QPoint(740, 50)); // inside
    EXPECT_TRUE(rig.hud.model().isVisible);
    rig.window.monitor(QPoint(10, 500));
    EXPECT_FALSE(rig.hud.model().isVisible);

    rig.hud.statusItemHoverChanged(true, rig.anchor);
    ASSERT_TRUE(waitUntil([&] { return rig.hud.model().isVisible; }));
    rig.hud.openChat();
    EXPECT_FALSE(rig.hud.model().isVisible);
    ASSERT_EQ(rig.opened.size(), 1);
    EXPECT_EQ(rig.opened.first()(), QRect(900, 0, 24, 30));
}

TEST(HoverHUDControllerTests, TargetFrames)
{
    const QList<HoverScreen> screens { { QRect(0, 0, 1920, 1080), QRect(0, 30, 1920, 1050) },
        { QRect(1920, 0, 1280, 1024), QRect(1920, 0, 1280, 984) } };
    using H = HoverHUDController;
    // No anchor: top-right of the main screen's visible area.
    EXPECT_EQ(H::targetFrame(std::nullopt, screens), QRect(1920 - 360 - 8, 38, 360, 74));
    // Near the right edge: the right edge stays 8 inside.
    EXPECT_EQ(H::targetFrame(QRect(1900, 0, 20, 30), screens).right() + 1, 1920 - 8);
    // On the second screen.
    EXPECT_EQ(H::targetFrame(QRect(2500, 0, 20, 24), screens), QRect(2330, 32, 360, 74));
    // A tray at the bottom: the panel goes above the icon.
    EXPECT_EQ(H::targetFrame(QRect(1000, 1050, 24, 30), { { QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1050) } }),
        QRect(832, 1050 - 8 - 74, 360, 74));
    // A small visible area shrinks the panel.
    EXPECT_EQ(H::targetFrame(QRect(50, 0, 20, 20), { { QRect(0, 0, 300, 60), QRect(0, 0, 300, 60) } }).size(),
        QSize(284, 44));
}

TEST(HoverHUDControllerTests, Content)
{
    Activity activity;
    auto c = HoverHUDContent::from(activity);
    EXPECT_EQ(c.title, QStringLiteral("Idle"));
    EXPECT_EQ(c.detail, QStringLiteral("No recent activity"));
    EXPECT_EQ(c.symbolName, QStringLiteral("moon.zzz.fill"));
    activity.state = IconState::overridden(ActivityKind::tool(ToolKind::write));
    activity.last = QStringLiteral("bash: ls");
    c = HoverHUDContent::from(activity);
    EXPECT_EQ(c.title, QStringLiteral("Working"));
    EXPECT_EQ(c.detail, QStringLiteral("bash: ls"));
    EXPECT_EQ(c.symbolName, QStringLiteral("pencil"));
    activity.now = WorkActivity { SessionRole::main, QStringLiteral("Editing main.cpp") };
    EXPECT_EQ(HoverHUDContent::from(activity).detail, QStringLiteral("Editing main.cpp"));
}
