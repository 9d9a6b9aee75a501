#include "Vantrel/App/AppServices.h"

#include <gtest/gtest.h>

using namespace vantrel;

TEST(AppServices, ControlChannelStateForTheTray)
{
    using In = ControlChannel::ConnectionState;
    using K = ControlChannelState::Kind;
    EXPECT_EQ(AppServices::menuChannelState(In::disconnected()).kind, K::disconnected);
    EXPECT_EQ(AppServices::menuChannelState(In::connecting()).kind, K::connecting);
    EXPECT_TRUE(AppServices::menuChannelState(In::connected()).isConnected());
    const ControlChannelState degraded = AppServices::menuChannelState(In::degraded(QStringLiteral("auth failed")));
    EXPECT_EQ(degraded.kind, K::degraded);
    EXPECT_EQ(degraded.reason, QStringLiteral("auth failed"));
}
