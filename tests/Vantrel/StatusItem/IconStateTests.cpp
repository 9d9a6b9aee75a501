#include "Vantrel/Usage/IconState.h"

#include "VantrelProtocol/Json.h"

#include <gtest/gtest.h>

using namespace vantrel;
using protocol::AnyCodable;

TEST(IconStateTests, OverrideTableMapsRawLabelAndState)
{
    const auto all = IconOverrideSelections::allCases();
    ASSERT_EQ(all.size(), 12);
    EXPECT_EQ(IconOverrideSelections::rawValue(all.first()), QStringLiteral("system"));
    EXPECT_EQ(IconOverrideSelections::label(IconOverrideSelection::system), QStringLiteral("System (auto)"));
    EXPECT_EQ(
        IconOverrideSelections::label(IconOverrideSelection::mainBash), QString::fromUtf8("Working main \u2013 bash"));
    EXPECT_EQ(IconOverrideSelections::label(IconOverrideSelection::otherOther),
        QString::fromUtf8("Working other \u2013 other"));
    for (auto selection : all) {
        EXPECT_EQ(IconOverrideSelections::fromRawValue(IconOverrideSelections::rawValue(selection)), selection);
        EXPECT_EQ(IconOverrideSelections::id(selection), IconOverrideSelections::rawValue(selection));
        EXPECT_NE(IconOverrideSelections::toIconState(selection).stateCase(), IconState::Case::overridden);
    }
    EXPECT_EQ(IconOverrideSelections::toIconState(IconOverrideSelection::otherEdit),
        IconState::workingOther(ActivityKind::tool(ToolKind::edit)));
}

TEST(IconStateTests, RawValuesMatchExactly)
{
    for (const char *text : { "Idle", "IDLE", "mainAttach", "job", "", " system" })
        EXPECT_FALSE(IconOverrideSelections::fromRawValue(QString::fromUtf8(text)).has_value()) << text;
    EXPECT_FALSE(ToolKinds::fromRawValue(QStringLiteral("shell")).has_value());
    EXPECT_EQ(ToolKinds::fromRawValue(QStringLiteral("attach")), ToolKind::attach);
}

TEST(IconStateTests, EffectiveStateDropsMainOtherOfOverride)
{
    const auto mainBash = IconState::workingMain(ActivityKind::tool(ToolKind::bash));
    const auto edit = effectiveIconState(IconOverrideSelection::otherEdit, mainBash);
    EXPECT_EQ(edit, IconState::overridden(ActivityKind::tool(ToolKind::edit)));
    EXPECT_EQ(edit.activity()->badgeSymbolName(), QStringLiteral("pencil.tip"));
    EXPECT_EQ(effectiveIconState(IconOverrideSelection::mainRead, IconState::idle()),
        effectiveIconState(IconOverrideSelection::otherRead, IconState::idle()));
    EXPECT_EQ(effectiveIconState(IconOverrideSelection::idle, mainBash), IconState::idle());
    EXPECT_EQ(effectiveIconState(IconOverrideSelection::system, mainBash), mainBash);
}

TEST(IconStateTests, Equality)
{
    EXPECT_NE(IconState::workingMain(ActivityKind::tool(ToolKind::bash)),
        IconState::overridden(ActivityKind::tool(ToolKind::bash)));
    EXPECT_EQ(IconState::workingOther(ActivityKind::job()), IconState::workingOther(ActivityKind::job()));
    EXPECT_NE(ActivityKind::job(), ActivityKind::tool(ToolKind::other));
}

TEST(IconStateTests, BadgeSymbols)
{
    const std::pair<ActivityKind, const char *> table[] = {
        { ActivityKind::tool(ToolKind::bash), "chevron.left.slash.chevron.right" },
        { ActivityKind::tool(ToolKind::read), "doc" },
        { ActivityKind::tool(ToolKind::write), "pencil" },
        { ActivityKind::tool(ToolKind::edit), "pencil.tip" },
        { ActivityKind::tool(ToolKind::attach), "paperclip" },
        { ActivityKind::tool(ToolKind::other), "gearshape.fill" },
        { ActivityKind::job(), "gearshape.fill" },
    };
    for (const auto &[kind, symbol] : table)
        EXPECT_EQ(kind.badgeSymbolName(), QString::fromUtf8(symbol));
}

TEST(IconStateTests, ActivityKindKeyedCoding)
{
    const auto tool = ActivityKind::tool(ToolKind::read).toJson();
    EXPECT_EQ(*protocol::Json::serialize(tool), QByteArray(R"({"tool":{"_0":"read"}})"));
    EXPECT_EQ(*protocol::Json::serialize(ActivityKind::job().toJson()), QByteArray(R"({"job":{}})"));

    const auto both = protocol::Json::parse(R"({"tool":{"_0":"bash"},"job":{}})");
    const auto decoded = ActivityKind::fromJson(*both);
    EXPECT_FALSE(decoded.value.has_value());
    EXPECT_EQ(decoded.error, QStringLiteral("Invalid number of keys found, expected one."));
    EXPECT_FALSE(ActivityKind::fromJson(*protocol::Json::parse(R"({"other":1})")).value.has_value());
    EXPECT_EQ(ActivityKind::fromJson(*protocol::Json::parse(R"({"tool":{"_0":"edit"},"x":1})")).value,
        ActivityKind::tool(ToolKind::edit));
    EXPECT_EQ(ActivityKind::fromJson(*protocol::Json::parse(R"({"job":{}})")).value, ActivityKind::job());
}

#include "Vantrel/StatusItem/GatewaySleep.h"

TEST(IconStateTests, GatewaySleeping)
{
    using M = MenuConnectionMode;
    using P = GatewayProcessStatus::Case;
    using C = ControlChannelState::Kind;
    struct Case
    {
        bool paused;
        M mode;
        P process;
        C channel;
        bool sleeping;
    };
    const Case cases[] = {
        { true, M::unconfigured, P::failed, C::disconnected, false },
        { false, M::unconfigured, P::running, C::connected, true },
        { false, M::local, P::stopped, C::connected, true },
        { false, M::local, P::failed, C::connected, true },
        { false, M::local, P::running, C::connected, false },
        { false, M::local, P::starting, C::connecting, true },
        { false, M::remote, P::stopped, C::connected, false },
        { false, M::cloud, P::running, C::degraded, true },
    };
    for (const auto &c : cases)
        EXPECT_EQ(isGatewaySleeping(c.paused, c.mode, { c.process, {} }, { c.channel, {} }), c.sleeping);
}
