#include "Vantrel/StatusItem/StatusItemHooks.h"
#include "Vantrel/StatusItem/Widgets/StatusItemController.h"

#include "../State/AppStateTestSupport.h"
#include "MenuFakes.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QMenu>

using namespace vantrel;

namespace {

GatewayProcessStatus process(GatewayProcessStatus::Case kind)
{
    return { kind, std::nullopt };
}

// A tray with the menu's fixed parts from fakes and a fixed clock.
struct TrayRig
{
    vantrel::test::FakeInputs inputs;
    vantrel::test::FakeActivity activity;
    vantrel::test::FakeActions actions;
    std::unique_ptr<StatusItemController> controller;

    TrayRig()
    {
        StatusItemController::Parts parts;
        parts.contentInputs = &inputs;
        parts.activity = &activity;
        parts.contentActions = &actions;
        parts.widgetRows = true;
        parts.clock = [] { return qint64(1'000'000); };
        parts.random = [] { return 0.5; };
        controller = std::make_unique<StatusItemController>(parts);
    }
};

} // namespace

TEST(StatusItemHooks, SleepingAndTheDisabledLook)
{
    vantrel::test::IsolatedEnvironment env;
    vantrel::test::StateFixture fixture;
    auto state = fixture.make();
    using K = GatewayProcessStatus::Case;
    struct Case
    {
        bool paused;
        ConnectionMode mode;
        K process;
        bool connected;
        bool sleeping;
        bool disabled;
    };
    const std::vector<Case> cases = {
        { true, ConnectionMode::unconfigured, K::stopped, false, false,
            true }, // paused: never sleeping, drawn disabled
        { false, ConnectionMode::unconfigured, K::running, true, true, true },
        { false, ConnectionMode::local, K::failed, true, true, true },
        { false, ConnectionMode::local, K::stopped, true, true, true },
        { false, ConnectionMode::local, K::starting, false, true, true }, // starting, channel connecting
        { false, ConnectionMode::local, K::starting, true, false, false },
        { false, ConnectionMode::local, K::attachedExisting, true, false, false },
        { false, ConnectionMode::remote, K::running, false, true, true },
        { false, ConnectionMode::cloud, K::failed, true, false, false }, // the local process does not count
    };
    StatusItemHooks hooks(state.get(), {});
    TrayRig rig;
    hooks.handOver(rig.controller.get());
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        state->setIsPaused(c.paused);
        state->setConnectionMode(c.mode);
        hooks.setGatewayProcessStatus(process(c.process));
        hooks.setControlChannelConnected(c.connected);
        EXPECT_EQ(hooks.isGatewaySleeping(), c.sleeping) << i;
        EXPECT_EQ(hooks.appearsDisabled(), c.disabled) << i;
        // The tray's label got the same inputs: it greys itself and stops moving while asleep.
        const CritterLabelInputs &shown = rig.controller->label().inputs();
        EXPECT_EQ(shown.isSleeping, c.sleeping) << i;
        EXPECT_EQ(shown.isPaused, c.paused) << i;
        if (c.sleeping) {
            EXPECT_FALSE(shown.animationsEnabled) << i;
        }
    }
}

TEST(StatusItemHooks, IconOverrideAndActivity)
{
    vantrel::test::IsolatedEnvironment env;
    vantrel::test::StateFixture fixture;
    auto state = fixture.make();
    state->setConnectionMode(ConnectionMode::local);
    StatusItemHooks hooks(state.get(), {});
    TrayRig rig;
    hooks.setActivitySource(&rig.activity);
    hooks.handOver(rig.controller.get());

    rig.activity.state = IconState::workingMain(ActivityKind::tool(ToolKind::bash));
    Q_EMIT rig.activity.changed();
    EXPECT_EQ(rig.controller->label().inputs().iconState, IconState::workingMain(ActivityKind::tool(ToolKind::bash)));

    state->setIconOverride(IconOverrideSelections::rawValue(IconOverrideSelection::otherEdit));
    EXPECT_EQ(rig.controller->label().inputs().iconState, IconState::overridden(ActivityKind::tool(ToolKind::edit)));
    state->setIconOverride(IconOverrideSelections::rawValue(IconOverrideSelection::idle));
    EXPECT_EQ(rig.controller->label().inputs().iconState, IconState::idle()); // even while jobs run
}

TEST(StatusItemHooks, ClicksMenuAndPanels)
{
    vantrel::test::IsolatedEnvironment env;
    vantrel::test::StateFixture fixture;
    auto state = fixture.make();
    int toggles = 0;
    int closes = 0;
    bool panelOpen = false;
    StatusItemHooks hooks(state.get(),
        { [&] { ++toggles; },
            [&] {
                ++closes;
                panelOpen = false;
            },
            [&] { return panelOpen; } });
    TrayRig rig;
    hooks.handOver(rig.controller.get());
    hooks.handOver(rig.controller.get()); // a second hand-over installs nothing twice

    // The tray reports a left click: the chat panel toggles once.
    rig.controller->activated(QSystemTrayIcon::Trigger);
    EXPECT_EQ(toggles, 1);

    // A right click while the chat panel is open closes it; the menu then opens.
    panelOpen = true;
    hooks.chatPanelVisibilityChanged(true);
    rig.controller->activated(QSystemTrayIcon::Context);
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(hooks.isMenuPresented());
    rig.controller->menuAboutToShow();
    EXPECT_TRUE(rig.controller->hud().model().isSuppressed);

    // A left click while the menu is open closes the menu and toggles the chat panel.
    rig.controller->activated(QSystemTrayIcon::Trigger);
    EXPECT_EQ(toggles, 2);
    EXPECT_FALSE(hooks.isMenuPresented());
    EXPECT_FALSE(rig.controller->isMenuVisible());
    EXPECT_TRUE(rig.controller->hud().model().isSuppressed); // the chat panel is on its way
}

TEST(StatusItemHooks, ChatPanelHighlightUnreadAndCanvas)
{
    vantrel::test::IsolatedEnvironment env;
    vantrel::test::StateFixture fixture;
    auto state = fixture.make();
    StatusItemHooks hooks(state.get(), {});
    // Before the hand-over nothing is drawn and there is no anchor.
    EXPECT_FALSE(hooks.statusButtonScreenRect());
    hooks.chatPanelVisibilityChanged(false);
    TrayRig rig;
    hooks.handOver(rig.controller.get());

    state->setHasUnreadMessage(true);
    hooks.chatPanelVisibilityChanged(false);
    EXPECT_TRUE(state->hasUnreadMessage()); // hiding leaves the flag
    EXPECT_FALSE(rig.controller->isHighlighted());
    hooks.chatPanelVisibilityChanged(true);
    EXPECT_FALSE(state->hasUnreadMessage());
    EXPECT_TRUE(hooks.isPanelVisible());
    EXPECT_TRUE(rig.controller->isHighlighted());
    EXPECT_TRUE(rig.controller->hud().model().isSuppressed);
    hooks.chatPanelVisibilityChanged(false);
    EXPECT_FALSE(rig.controller->isHighlighted());
    EXPECT_FALSE(rig.controller->hud().model().isSuppressed);

    hooks.canvasPanelVisibilityChanged(true);
    EXPECT_TRUE(state->canvasPanelVisible());
    // Offscreen there is no tray: no balloon, no anchor.
    EXPECT_FALSE(hooks.showMessage(QStringLiteral("t"), QStringLiteral("b")));
    EXPECT_FALSE(hooks.statusButtonScreenRect());
}
