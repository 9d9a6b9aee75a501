#include "Vantrel/App/StatusItemHooks.h"
#include "Vantrel/App/StatusItemState.h"

#include "AppStateTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QMenu>

using namespace vantrel;

TEST(StatusItemState, SleepingAndDisabledLook)
{
    using S = StatusItemState::Inputs;
    struct Case
    {
        S in;
        bool sleeping;
        bool disabled;
    };
    const std::vector<Case> cases = {
        {{true, ConnectionMode::unconfigured, true, false}, false, true}, // paused: never sleeping, drawn disabled
        {{false, ConnectionMode::unconfigured, false, true}, true, true},
        {{false, ConnectionMode::local, true, true}, true, true},          // gateway failed or stopped
        {{false, ConnectionMode::local, false, false}, true, true},        // starting, channel connecting
        {{false, ConnectionMode::local, false, true}, false, false},
        {{false, ConnectionMode::remote, false, false}, true, true},
        {{false, ConnectionMode::cloud, true, true}, false, false},        // the local process does not count
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(StatusItemState::isGatewaySleeping(cases[i].in), cases[i].sleeping) << i;
        EXPECT_EQ(StatusItemState::appearsDisabled(cases[i].in), cases[i].disabled) << i;
    }
}

TEST(StatusItemHooks, ClicksPanelsAndTheDisabledLook)
{
    vantrel::test::IsolatedEnvironment env;
    vantrel::test::StateFixture fixture;
    auto state = fixture.make();
    state->setConnectionMode(ConnectionMode::local);
    int toggles = 0;
    int closes = 0;
    bool panelOpen = true;
    StatusItemHooks item(state.get(), {[&] { ++toggles; }, [&] { ++closes; }, [&] { return panelOpen; }});
    EXPECT_TRUE(item.appearsDisabled()); // control channel not connected yet
    item.setControlChannelConnected(true);
    EXPECT_FALSE(item.appearsDisabled());
    state->setIsPaused(true);
    EXPECT_TRUE(item.appearsDisabled());
    state->setIsPaused(false);

    QMenu menu;
    item.setMenu(&menu);
    item.rightClick();
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(item.isMenuPresented());
    item.leftClick();
    EXPECT_EQ(toggles, 1);
    EXPECT_FALSE(item.isMenuPresented());

    state->setHasUnreadMessage(true);
    item.chatPanelVisibilityChanged(false);
    EXPECT_TRUE(state->hasUnreadMessage());
    item.chatPanelVisibilityChanged(true);
    EXPECT_FALSE(state->hasUnreadMessage());
    EXPECT_TRUE(item.isPanelVisible());
    item.canvasPanelVisibilityChanged(true);
    EXPECT_TRUE(state->canvasPanelVisible());
}
