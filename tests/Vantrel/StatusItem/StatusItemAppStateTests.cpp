#include "TestSupport.h"
#include "Vantrel/StatusItem/StatusItemAppState.h"

#include "../State/AppStateTestSupport.h"

#include <gtest/gtest.h>

using namespace vantrel;

TEST(StatusItemAppStateTests, LabelInputsFollowTheState)
{
    vantrel::test::IsolatedEnvironment env;
    vantrel::test::StateFixture fixture;
    auto state = fixture.make(true);
    state->setConnectionMode(ConnectionMode::local);
    state->setIconOverride(QStringLiteral("otherEdit"));
    state->setHasUnreadMessage(true);
    const GatewayProcessStatus running { GatewayProcessStatus::Case::running, {} };
    const ControlChannelState connected { ControlChannelState::Kind::connected, {} };
    const auto busy = IconState::workingMain(ActivityKind::tool(ToolKind::bash));
    auto in = StatusItemAppState::labelInputs(*state, running, connected, busy);
    EXPECT_EQ(in.iconState, IconState::overridden(ActivityKind::tool(ToolKind::edit)));
    EXPECT_FALSE(in.isSleeping);
    EXPECT_TRUE(in.hasUnreadMessage);
    EXPECT_EQ(in.animationsEnabled, state->iconAnimationsEnabled());

    state->setIconOverride(QStringLiteral("no such choice"));
    in = StatusItemAppState::labelInputs(*state, { GatewayProcessStatus::Case::stopped, {} }, connected, busy);
    EXPECT_EQ(in.iconState, busy);
    EXPECT_TRUE(in.isSleeping);
    EXPECT_FALSE(in.animationsEnabled);
}
