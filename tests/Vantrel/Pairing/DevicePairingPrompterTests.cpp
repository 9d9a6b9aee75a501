// The device pairing prompter against the development gateway over loopback.
#include "Vantrel/Pairing/DevicePairingApprovalPrompter.h"

#include "DevGatewayPairingHandlers.h"
#include "PairingTestRig.h"

#include "../StatusItem/DevGatewayFixture.h"

using namespace vantrel;
using protocol::AnyCodable;
using vantrel::test::waitUntil;

namespace {

AnyCodable::Object deviceRequest(const QString &id, double ts)
{
    return AnyCodable::Object { { QStringLiteral("requestId"), id },
        { QStringLiteral("deviceId"), QStringLiteral("dev-") + id },
        { QStringLiteral("publicKey"), QStringLiteral("key") }, { QStringLiteral("ts"), ts } };
}

class DevicePairing : public test::DevGatewayFixture
{
protected:
    std::unique_ptr<DevicePairingApprovalPrompter> make()
    {
        return std::make_unique<DevicePairingApprovalPrompter>(
            PairingEnvironment { connection.get(), &alerts, clock.sleep() });
    }
    void queueOnGateway(const AnyCodable::Object &request)
    {
        gateway->state().pendingDevicePairs.push_back(AnyCodable(request));
    }

    test::FakeAlerts alerts;
    test::ManualClock clock;
};

TEST_F(DevicePairing, LoadsNewestFirstAndDescribesTheDevice)
{
    queueOnGateway(deviceRequest(QStringLiteral("r5"), 5));
    auto nine = deviceRequest(QStringLiteral("r9"), 9);
    nine[QStringLiteral("displayName")] = QStringLiteral("<b>Phone</b>");
    nine[QStringLiteral("platform")] = QStringLiteral("iOS 18");
    nine[QStringLiteral("scopes")] = AnyCodable::Array { QStringLiteral("chat"), QStringLiteral("admin") };
    nine[QStringLiteral("isRepair")] = true;
    queueOnGateway(nine);
    queueOnGateway(deviceRequest(QStringLiteral("r7"), 7));
    auto prompter = make();
    prompter->startPushTask();
    ASSERT_TRUE(waitUntil([&] { return alerts.openCount() == 1; }));
    ASSERT_EQ(prompter->queue().size(), 3);
    EXPECT_EQ(prompter->queue().at(0).requestId, QStringLiteral("r9"));
    EXPECT_EQ(prompter->queue().at(2).requestId, QStringLiteral("r5"));
    EXPECT_EQ(prompter->pendingRepairCount(), 1);
    EXPECT_EQ(alerts.lastOpen()->message, QStringLiteral("Allow device to connect?"));
    EXPECT_EQ(alerts.lastOpen()->informative,
        QStringLiteral("Device: <b>Phone</b>\nPlatform: iOS 18\nScopes: chat, admin\nRepair: yes"));
}

TEST_F(DevicePairing, LaterOnTheOnlyRequestWaitsForTheNextEvent)
{
    queueOnGateway(deviceRequest(QStringLiteral("r1"), 1));
    auto prompter = make();
    prompter->startPushTask();
    ASSERT_TRUE(waitUntil([&] { return alerts.openCount() == 1 && connection->subscriberCount() == 1; }));
    alerts.answerOpen(PairingAlertResponse::later);
    ASSERT_TRUE(waitUntil([&] { return !prompter->activeRequestId(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(prompter->pendingCount(), 1);
    devgateway::pairing::pushDevicePairRequest(gateway->state(), deviceRequest(QStringLiteral("r2"), 2));
    ASSERT_TRUE(waitUntil([&] { return alerts.openCount() == 1; }));
    EXPECT_EQ(prompter->activeRequestId(), QStringLiteral("r1"));
    EXPECT_EQ(alerts.shown.size(), 2u);
}

// A slow gateway holds the first list while a request is pushed right after connecting: the
// list was taken before the request, so only the push tells of it, and it is not lost.
TEST_F(DevicePairing, ARequestPushedWhileTheFirstListIsHeldIsShown)
{
    gateway->setReplyDelay(QStringLiteral("device.pair.list"), 2000);
    // Made before the first connection, started after it, as the app does.
    auto prompter = make();
    ASSERT_TRUE(test::runTask(connection->request(QStringLiteral("health"))).has_value());
    prompter->startPushTask();
    ASSERT_TRUE(waitUntil([&] { return requestsOf(QStringLiteral("device.pair.list")) >= 1; }, 60000));
    devgateway::pairing::pushDevicePairRequest(gateway->state(), deviceRequest(QStringLiteral("early"), 1));
    ASSERT_TRUE(waitUntil([&] { return alerts.openCount() == 1; }, 60000));
    EXPECT_EQ(prompter->activeRequestId(), QStringLiteral("early"));
    EXPECT_EQ(prompter->pendingCount(), 1);
}

// The status menu's pending line asks for the request again: its alert comes back without
// waiting for another event, and only once however often it is asked.
TEST_F(DevicePairing, ReviewBringsBackARequestPutOffWithLater)
{
    queueOnGateway(deviceRequest(QStringLiteral("r1"), 1));
    auto prompter = make();
    prompter->startPushTask();
    ASSERT_TRUE(waitUntil([&] { return alerts.openCount() == 1 && connection->subscriberCount() == 1; }));
    alerts.answerOpen(PairingAlertResponse::later);
    ASSERT_TRUE(waitUntil([&] { return !prompter->activeRequestId(); }));
    EXPECT_EQ(prompter->pendingCount(), 1);

    prompter->reviewPending();
    ASSERT_TRUE(waitUntil([&] { return alerts.openCount() == 1; }));
    EXPECT_EQ(prompter->activeRequestId(), QStringLiteral("r1"));
    prompter->reviewPending();
    QCoreApplication::processEvents();
    EXPECT_EQ(alerts.openCount(), 1);
    EXPECT_EQ(alerts.shown.size(), 2u);
}

TEST_F(DevicePairing, AFailedApprovalKeepsTheRequest)
{
    queueOnGateway(deviceRequest(QStringLiteral("r1"), 1));
    auto prompter = make();
    prompter->startPushTask();
    ASSERT_TRUE(waitUntil([&] { return alerts.openCount() == 1; }));
    gateway->failNextRequests(QStringLiteral("device.pair.approve"), 1);
    alerts.answerOpen(PairingAlertResponse::approve);
    ASSERT_TRUE(waitUntil([&] { return requestsOf(QStringLiteral("device.pair.approve")) == 1; }));
    ASSERT_TRUE(waitUntil([&] { return !prompter->activeRequestId(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(prompter->pendingCount(), 1);
    EXPECT_TRUE(gateway->state().pairingDecisions.isEmpty());
}

TEST_F(DevicePairing, ResolvedWhileOnScreenClosesWithoutADecision)
{
    queueOnGateway(deviceRequest(QStringLiteral("r1"), 2));
    queueOnGateway(deviceRequest(QStringLiteral("r2"), 1));
    auto prompter = make();
    prompter->startPushTask();
    ASSERT_TRUE(waitUntil([&] { return alerts.openCount() == 1 && connection->subscriberCount() == 1; }));
    devgateway::pairing::resolveElsewhere(gateway->state(), QStringLiteral("device"), QStringLiteral("r1"), true);
    ASSERT_TRUE(waitUntil([&] { return prompter->activeRequestId() == QStringLiteral("r2"); }));
    EXPECT_EQ(alerts.ended, 1);
    EXPECT_EQ(prompter->pendingCount(), 1);
    alerts.answerOpen(PairingAlertResponse::reject);
    ASSERT_TRUE(waitUntil([&] { return prompter->pendingCount() == 0; }));
    EXPECT_EQ(gateway->state().pairingDecisions, QStringList { QStringLiteral("device.pair.reject r2") });
}

TEST_F(DevicePairing, StopEndsTheAlertAndCallsNothing)
{
    queueOnGateway(deviceRequest(QStringLiteral("r1"), 1));
    auto prompter = make();
    prompter->startPushTask();
    ASSERT_TRUE(waitUntil([&] { return alerts.openCount() == 1; }));
    prompter->stop();
    EXPECT_EQ(prompter->pendingCount(), 0);
    EXPECT_EQ(alerts.openCount(), 0);
    EXPECT_EQ(alerts.hostClosed, 1);
    QCoreApplication::processEvents();
    EXPECT_TRUE(gateway->state().pairingDecisions.isEmpty());
}

} // namespace
