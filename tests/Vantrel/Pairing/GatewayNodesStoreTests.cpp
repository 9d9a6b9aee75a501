// The node list store against the development gateway.
#include "Vantrel/Pairing/GatewayNodesStore.h"

#include "../StatusItem/DevGatewayFixture.h"

using namespace vantrel;
using vantrel::test::runVoidTask;
using vantrel::test::waitUntil;

namespace {

class GatewayNodes : public test::DevGatewayFixture
{
};

TEST_F(GatewayNodes, StartPollsOnceAtOnceAndAgainAfterTheInterval)
{
    GatewayNodesStore store(*connection, 50);
    store.start();
    store.start();
    ASSERT_TRUE(waitUntil([&] { return !store.nodes().isEmpty(); }));
    EXPECT_EQ(store.startCount(), 2);
    EXPECT_EQ(store.nodes().size(), 4);
    EXPECT_EQ(store.nodes().front().nodeId, QStringLiteral("mac-studio-7f3a"));
    EXPECT_EQ(store.nodes().front().caps->size(), 4);
    EXPECT_FALSE(store.lastError());
    ASSERT_TRUE(waitUntil([&] { return requestsOf(QStringLiteral("node.list")) >= 3; }));
}

TEST_F(GatewayNodes, ARefreshDuringARefreshSendsNothing)
{
    gateway->setReplyDelay(QStringLiteral("node.list"), 100);
    GatewayNodesStore store(*connection);
    auto first = store.refresh();
    EXPECT_TRUE(store.isLoading());
    runVoidTask(store.refresh());
    ASSERT_TRUE(waitUntil([&] { return !store.isLoading(); }));
    EXPECT_EQ(requestsOf(QStringLiteral("node.list")), 1);
}

TEST_F(GatewayNodes, AnEntryWithoutIdRejectsTheWholeList)
{
    GatewayNodesStore store(*connection);
    runVoidTask(store.refresh());
    ASSERT_FALSE(store.nodes().isEmpty());
    gateway->state().nodes = protocol::AnyCodable::Array { protocol::AnyCodable(protocol::AnyCodable::Object {
                                                               { QStringLiteral("nodeId"), QStringLiteral("ok") } }),
        protocol::AnyCodable(
            protocol::AnyCodable::Object { { QStringLiteral("displayName"), QStringLiteral("no id") } }) };
    runVoidTask(store.refresh());
    EXPECT_TRUE(store.nodes().isEmpty());
    ASSERT_TRUE(store.lastError());
    EXPECT_TRUE(store.lastError()->contains(QStringLiteral("nodeId")));
}

TEST(NodeDecoding, OnlyTheIdIsRequiredAndNullsAreAbsent)
{
    const auto nodes = GatewayNodesStore::decodeNodeList(
        R"({"ts":1,"nodes":[{"nodeId":"a","connected":null,"permissions":{"camera":true}}]})");
    ASSERT_EQ(nodes.size(), 1);
    EXPECT_FALSE(nodes.front().connected);
    EXPECT_TRUE(nodes.front().permissions->at(QStringLiteral("camera")));
    EXPECT_THROW(GatewayNodesStore::decodeNodeList(R"({"ts":"now","nodes":[]})"), GatewayDecodingError);
    EXPECT_THROW(GatewayNodesStore::decodeNodeList(R"({"ts":1})"), GatewayDecodingError);
}

} // namespace
