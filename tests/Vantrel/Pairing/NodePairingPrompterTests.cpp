// The node pairing prompter against the development gateway over loopback.
#include "Vantrel/Pairing/NodePairingApprovalPrompter.h"

#include "DevGatewayPairingHandlers.h"
#include "PairingTestRig.h"

#include "../StatusItem/DevGatewayFixture.h"

using namespace vantrel;
using protocol::AnyCodable;
using vantrel::test::waitUntil;

namespace {

AnyCodable::Object nodeRequest(const QString &id, double ts, const QString &nodeId = QStringLiteral("node-a"))
{
    return AnyCodable::Object { { QStringLiteral("requestId"), id }, { QStringLiteral("nodeId"), nodeId },
        { QStringLiteral("displayName"), QStringLiteral("Node ") + id }, { QStringLiteral("ts"), ts } };
}

class NodePairing : public test::DevGatewayFixture
{
protected:
    std::unique_ptr<NodePairingApprovalPrompter> make()
    {
        NodePairingApprovalPrompter::Environment env;
        env.pairing = PairingEnvironment { connection.get(), &alerts, clock.sleep() };
        env.notificationsAuthorized = [this]() -> QCoro::Task<bool> {
            auto copy = authorized; // a copy: co_return moves from what it names
            co_return copy;
        };
        env.notify = [this](QString title, QString body) -> QCoro::Task<void> {
            notifications << title + QLatin1Char('|') + body;
            co_return;
        };
        env.silent.enabled = [] { return true; };
        env.silent.remoteOverSSH = [] { return false; };
        return std::make_unique<NodePairingApprovalPrompter>(std::move(env));
    }
    void queueOnGateway(const AnyCodable::Object &request)
    {
        gateway->state().pendingNodePairs.push_back(AnyCodable(request));
    }

    test::FakeAlerts alerts;
    test::ManualClock clock;
    QStringList notifications;
    bool authorized = true;
};

TEST_F(NodePairing, LoadsThePendingListOldestFirstAndShowsOneAlert)
{
    queueOnGateway(nodeRequest(QStringLiteral("r5"), 5));
    queueOnGateway(nodeRequest(QStringLiteral("r9"), 9));
    queueOnGateway(nodeRequest(QStringLiteral("r7"), 7));
    auto prompter = make();
    prompter->start();
    ASSERT_TRUE(waitUntil([&] { return alerts.openCount() == 1; }));
    ASSERT_EQ(prompter->queue().size(), 3);
    EXPECT_EQ(prompter->queue().at(0).requestId, QStringLiteral("r5"));
    EXPECT_EQ(prompter->queue().at(1).requestId, QStringLiteral("r7"));
    EXPECT_EQ(prompter->queue().at(2).requestId, QStringLiteral("r9"));
    EXPECT_EQ(prompter->pendingCount(), 3);
    EXPECT_EQ(alerts.lastOpen()->message, QStringLiteral("Allow node to connect?"));
    EXPECT_TRUE(alerts.lastOpen()->informative.startsWith(QStringLiteral("Name: Node r5\nNode ID: node-a")));
    EXPECT_EQ(prompter->activeRequestId(), QStringLiteral("r5"));
    EXPECT_TRUE(prompter->reconcileLoopRunning());
}

TEST_F(NodePairing, LoadingBacksOffEightTimesThenGivesUp)
{
    gateway->failNextRequests(QStringLiteral("node.pair.list"), 8);
    auto prompter = make();
    prompter->start();
    for (const int wait : { 200, 400, 800, 1600, 2000, 2000, 2000 }) {
        ASSERT_TRUE(waitUntil([&] { return clock.waiting(wait) == 1; })) << wait;
        clock.release(wait);
    }
    ASSERT_TRUE(waitUntil([&] { return requestsOf(QStringLiteral("node.pair.list")) >= 8; }));
    // The eighth failure ends loading; the subscription's hello then asks for one pass.
    const std::vector<int> backoff(clock.requested.begin(), clock.requested.begin() + 7);
    EXPECT_EQ(backoff, (std::vector<int> { 200, 400, 800, 1600, 2000, 2000, 2000 }));
    EXPECT_EQ(clock.waiting(200), 0);
}

TEST_F(NodePairing, ApprovalIsAnnouncedOnlyWhenTheGatewayTookIt)
{
    queueOnGateway(nodeRequest(QStringLiteral("r1"), 1));
    auto prompter = make();
    prompter->start();
    ASSERT_TRUE(waitUntil([&] { return alerts.openCount() == 1; }));

    // Refused once: nothing announced, the list is read again and the request comes back.
    gateway->failNextRequests(QStringLiteral("node.pair.approve"), 1);
    const int listsBefore = requestsOf(QStringLiteral("node.pair.list"));
    alerts.answerOpen(PairingAlertResponse::approve);
    ASSERT_TRUE(waitUntil([&] { return requestsOf(QStringLiteral("node.pair.list")) > listsBefore; }));
    ASSERT_TRUE(waitUntil([&] { return alerts.openCount() == 1; }));
    EXPECT_TRUE(notifications.isEmpty());
    EXPECT_EQ(prompter->pendingCount(), 1);

    alerts.answerOpen(PairingAlertResponse::approve);
    ASSERT_TRUE(waitUntil([&] { return !notifications.isEmpty(); }));
    EXPECT_EQ(notifications.front(), QStringLiteral("Node pairing approved|Node r1\n(via local)"));
    EXPECT_TRUE(gateway->state().pairingDecisions.contains(QStringLiteral("node.pair.approve r1")));
    ASSERT_TRUE(waitUntil([&] { return prompter->pendingCount() == 0 && !prompter->reconcileLoopRunning(); }));
}

TEST_F(NodePairing, AResolvedEventClosesTheAlertWithoutADecisionAndTheNextFollows)
{
    queueOnGateway(nodeRequest(QStringLiteral("r1"), 1));
    queueOnGateway(nodeRequest(QStringLiteral("r2"), 2));
    auto prompter = make();
    prompter->start();
    ASSERT_TRUE(waitUntil([&] { return alerts.openCount() == 1; }));
    devgateway::pairing::resolveElsewhere(gateway->state(), QStringLiteral("node"), QStringLiteral("r1"), false);
    ASSERT_TRUE(waitUntil([&] { return prompter->activeRequestId() == QStringLiteral("r2"); }));
    EXPECT_EQ(alerts.ended, 1);
    EXPECT_TRUE(gateway->state().pairingDecisions.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return notifications.size() == 1; }));
    EXPECT_EQ(notifications.front(), QStringLiteral("Node pairing rejected|Node r1\n(via remote)"));
    EXPECT_EQ(alerts.openCount(), 1);
}

TEST_F(NodePairing, APassInfersHowAVanishedRequestWasResolved)
{
    queueOnGateway(nodeRequest(QStringLiteral("r1"), 1));
    queueOnGateway(nodeRequest(QStringLiteral("r2"), 2, QStringLiteral("node-b")));
    auto prompter = make();
    prompter->start();
    ASSERT_TRUE(waitUntil([&] { return prompter->pendingCount() == 2 && alerts.openCount() == 1; }));
    // r2 (queued, not on screen) was approved elsewhere: gone from pending, its node paired.
    auto &pending = gateway->state().pendingNodePairs;
    pending.erase(pending.begin() + 1);
    gateway->state().pairedNodes.push_back(AnyCodable(AnyCodable::Object {
        { QStringLiteral("nodeId"), QStringLiteral("node-b") }, { QStringLiteral("approvedAtMs"), 10.0 } }));
    ASSERT_TRUE(waitUntil([&] { return clock.waiting(15000) == 1; }));
    clock.release(15000);
    ASSERT_TRUE(waitUntil([&] { return prompter->pendingCount() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return notifications.size() == 1; }));
    EXPECT_EQ(notifications.front(), QStringLiteral("Node pairing approved|Node r2\n(via remote)"));
    EXPECT_EQ(prompter->activeRequestId(), QStringLiteral("r1"));
}

TEST_F(NodePairing, NewRequestsKeepComingAfterThePushStreamEnds)
{
    auto prompter = make();
    prompter->start();
    ASSERT_TRUE(waitUntil([&] { return connection->subscriberCount() == 1; }));
    const int lists = requestsOf(QStringLiteral("node.pair.list"));
    connection->endSubscriptions();
    ASSERT_TRUE(waitUntil([&] { return clock.waiting(600) == 1; }));
    clock.release(600);
    ASSERT_TRUE(waitUntil([&] { return connection->subscriberCount() == 1; }));
    EXPECT_GT(requestsOf(QStringLiteral("node.pair.list")), lists);
    devgateway::pairing::pushNodePairRequest(gateway->state(), nodeRequest(QStringLiteral("late"), 3));
    ASSERT_TRUE(waitUntil([&] { return alerts.openCount() == 1; }));
    EXPECT_EQ(prompter->activeRequestId(), QStringLiteral("late"));
}

TEST_F(NodePairing, ARepeatedRequestIsOneEntryWithTheNewerFields)
{
    auto prompter = make();
    prompter->start();
    ASSERT_TRUE(waitUntil([&] { return connection->subscriberCount() == 1; }));
    devgateway::pairing::pushNodePairRequest(gateway->state(), nodeRequest(QStringLiteral("r1"), 1));
    auto newer = nodeRequest(QStringLiteral("r1"), 2);
    newer[QStringLiteral("displayName")] = QStringLiteral("Renamed");
    devgateway::pairing::pushNodePairRequest(gateway->state(), newer);
    ASSERT_TRUE(waitUntil([&] { return !prompter->queue().isEmpty() && prompter->queue().front().ts == 2; }));
    EXPECT_EQ(prompter->queue().size(), 1);
    EXPECT_EQ(alerts.shown.size(), 1u);
}

TEST_F(NodePairing, AListTakenBeforeARequestArrivedDoesNotResolveThatRequest)
{
    // The gateway takes each list at once and sends it later, so the list reaches the app after
    // a request pushed in between: that request is missing from the list, yet still pending.
    gateway->setReplyDelay(QStringLiteral("node.pair.list"), 300);
    auto prompter = make();
    prompter->start();
    ASSERT_TRUE(
        waitUntil([&] { return prompter->reconcileInFlight() && requestsOf(QStringLiteral("node.pair.list")) >= 2; }));
    devgateway::pairing::pushNodePairRequest(gateway->state(), nodeRequest(QStringLiteral("r1"), 1));
    ASSERT_TRUE(waitUntil([&] { return alerts.openCount() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return !prompter->reconcileInFlight(); }));
    EXPECT_EQ(prompter->activeRequestId(), QStringLiteral("r1"));
    EXPECT_EQ(alerts.ended, 0);
    EXPECT_EQ(alerts.openCount(), 1);
    EXPECT_EQ(prompter->pendingCount(), 1);
    EXPECT_TRUE(notifications.isEmpty()) << notifications.join(u',').toStdString();
}

// A slow gateway holds the first list while a request is pushed right after connecting: the
// list was taken before the request, so only the push tells of it, and it is not lost.
TEST_F(NodePairing, ARequestPushedWhileTheFirstListIsHeldIsShown)
{
    gateway->setReplyDelay(QStringLiteral("node.pair.list"), 2000);
    // Made before the first connection, started after it, as the app does.
    auto prompter = make();
    ASSERT_TRUE(test::runTask(connection->request(QStringLiteral("health"))).has_value());
    prompter->start();
    ASSERT_TRUE(waitUntil([&] { return requestsOf(QStringLiteral("node.pair.list")) >= 1; }, 60000));
    // Later lists are not answered at all: only the push can bring the request.
    gateway->setReplyDelay(QStringLiteral("node.pair.list"), -1);
    devgateway::pairing::pushNodePairRequest(gateway->state(), nodeRequest(QStringLiteral("early"), 1));
    ASSERT_TRUE(waitUntil([&] { return alerts.openCount() == 1; }, 60000));
    EXPECT_EQ(prompter->activeRequestId(), QStringLiteral("early"));
    EXPECT_EQ(prompter->pendingCount(), 1);
}

TEST_F(NodePairing, LaterDropsTheRequestLocallyAndStopRestoresNothing)
{
    queueOnGateway(nodeRequest(QStringLiteral("r1"), 1));
    auto prompter = make();
    prompter->start();
    ASSERT_TRUE(waitUntil([&] { return alerts.openCount() == 1; }));
    // The connection's first snapshot asks for one reconcile pass; answered before that pass
    // has its list, the dropped request would come straight back.
    ASSERT_TRUE(waitUntil([&] {
        return gateway->receivedMethods().count(QStringLiteral("node.pair.list")) >= 2
            && !prompter->reconcileInFlight();
    }));
    alerts.answerOpen(PairingAlertResponse::later);
    ASSERT_TRUE(waitUntil([&] { return prompter->pendingCount() == 0; }));
    EXPECT_FALSE(prompter->reconcileLoopRunning());
    EXPECT_TRUE(gateway->state().pairingDecisions.isEmpty());
    EXPECT_TRUE(notifications.isEmpty());
    // A new request starts the reconcile loop, whose first pass brings the dropped one back.
    devgateway::pairing::pushNodePairRequest(gateway->state(), nodeRequest(QStringLiteral("r2"), 2));
    ASSERT_TRUE(waitUntil([&] { return prompter->pendingCount() == 2; }));
    // A request whose event was lost (a sequence gap) is found by the pass 250 ms after the gap.
    queueOnGateway(nodeRequest(QStringLiteral("r4"), 4));
    gateway->skipSequence(3);
    devgateway::pairing::pushNodePairRequest(gateway->state(), nodeRequest(QStringLiteral("r3"), 3));
    ASSERT_TRUE(waitUntil([&] { return prompter->pendingCount() == 3; }));
    ASSERT_TRUE(waitUntil([&] { return clock.waiting(250) == 1; }));
    clock.release(250);
    ASSERT_TRUE(waitUntil([&] { return prompter->pendingCount() == 4; }));
    prompter->stop();
    EXPECT_EQ(prompter->pendingCount(), 0);
    EXPECT_EQ(alerts.openCount(), 0);
    EXPECT_TRUE(gateway->state().pairingDecisions.isEmpty());
}

// Asking for the pending request again (the status menu's pending line) reads the list at once
// and brings the alert of a request dropped with "Later" back.
TEST_F(NodePairing, ReviewBringsBackARequestPutOffWithLater)
{
    queueOnGateway(nodeRequest(QStringLiteral("r1"), 1));
    auto prompter = make();
    prompter->start();
    ASSERT_TRUE(waitUntil([&] { return alerts.openCount() == 1; }));
    ASSERT_TRUE(waitUntil([&] {
        return gateway->receivedMethods().count(QStringLiteral("node.pair.list")) >= 2
            && !prompter->reconcileInFlight();
    }));
    alerts.answerOpen(PairingAlertResponse::later);
    ASSERT_TRUE(waitUntil([&] { return prompter->pendingCount() == 0 && !prompter->activeRequestId(); }));

    prompter->reviewPending();
    ASSERT_TRUE(waitUntil([&] { return alerts.openCount() == 1; }));
    EXPECT_EQ(prompter->activeRequestId(), QStringLiteral("r1"));
    EXPECT_EQ(alerts.shown.size(), 2u);
    EXPECT_TRUE(gateway->state().pairingDecisions.isEmpty());
    prompter->stop();
}

TEST(NodePairingRules, InferredResolutions)
{
    NodePairingRequest request { QStringLiteral("r"), QStringLiteral("n"), {}, {}, {}, {}, {}, {}, 100 };
    NodePairingList list;
    EXPECT_EQ(NodePairingApprovalPrompter::inferResolution(request, list), PairingResolution::rejected);
    list.paired = QList<PairedNode> { PairedNode { QStringLiteral("n"), 50.0, {}, {}, {}, {} } };
    EXPECT_EQ(NodePairingApprovalPrompter::inferResolution(request, list), PairingResolution::approved);
    request.isRepair = true;
    EXPECT_EQ(NodePairingApprovalPrompter::inferResolution(request, list), PairingResolution::rejected);
    (*list.paired)[0].approvedAtMs.reset();
    EXPECT_EQ(NodePairingApprovalPrompter::inferResolution(request, list), PairingResolution::approved);
    (*list.paired)[0].nodeId = QStringLiteral("other");
    EXPECT_EQ(NodePairingApprovalPrompter::inferResolution(request, list), PairingResolution::rejected);
}

TEST(NodePairingRules, AlertTextAndNotificationName)
{
    NodePairingRequest request { QStringLiteral("r"), QStringLiteral("abc"), QStringLiteral("  Studio  "),
        QStringLiteral("macos 14.5"), QStringLiteral("   "), QStringLiteral("::ffff:10.0.0.7"), true, {}, 1 };
    EXPECT_EQ(NodePairingApprovalPrompter::describe(request),
        QStringLiteral("Name: Studio\nNode ID: abc\nPlatform: macOS 14.5\nIP: 10.0.0.7\n"
                       "Note: Repair request (token will rotate)."));
    request.displayName = QStringLiteral(" ");
    EXPECT_EQ(
        NodePairingApprovalPrompter::notificationTexts(PairingResolution::rejected, request, QStringLiteral("remote"))
            .second,
        QStringLiteral("abc\n(via remote)"));
    EXPECT_TRUE(NodePairingApprovalPrompter::describe(request).startsWith(QStringLiteral("Name: Unknown\n")));
}

TEST(PairingResolved, DecisionAndRequiredFields)
{
    const auto event = PairingResolvedEvent::fromJson(
        AnyCodable(AnyCodable::Object { { QStringLiteral("requestId"), QStringLiteral("r") },
            { QStringLiteral("decision"), QStringLiteral("Approved") }, { QStringLiteral("ts"), 1.0 } }));
    ASSERT_TRUE(event);
    EXPECT_EQ(event->resolution(), PairingResolution::rejected);
    EXPECT_FALSE(PairingResolvedEvent::fromJson(
        AnyCodable(AnyCodable::Object { { QStringLiteral("requestId"), QStringLiteral("r") },
            { QStringLiteral("decision"), QStringLiteral("approved") } })));
}

} // namespace
