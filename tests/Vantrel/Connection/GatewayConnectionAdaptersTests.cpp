// The configuration store and the local gateway's health probe, each talking to the
// development gateway through a gateway connection.
#include "DevGateway.h"
#include "Vantrel/Config/ConfigStore.h"
#include "Vantrel/Connection/GatewayConnection.h"
#include "Vantrel/Connection/GatewayConnectionHealthProbe.h"
#include "Vantrel/Gateway/GatewayProcessManager.h"

#include "../Support/LoopbackGatewayConnection.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QTcpServer>

namespace GatewayConnectionAdaptersTests {

using namespace vantrel;
using namespace std::chrono_literals;
using protocol::AnyCodable;
using vantrel::test::refusedUrl;
using vantrel::test::runTask;
using vantrel::test::runVoidTask;

namespace {

const QString token = QStringLiteral("adapter-token");

class AdapterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gateway.reset(devgateway::DevGateway::start(0, token, QString()));
        ASSERT_TRUE(gateway);
        endpoint = GatewayEndpointConfig { gateway->url(), token, std::nullopt };
        GatewayConnection::Environment env = test::loopbackConnectionEnvironment();
        env.connectionMode = [this] { return mode; };
        connection = std::shared_ptr<GatewayConnection>(new GatewayConnection(
            [this]() -> QCoro::Task<GatewayEndpointConfig> {
                GatewayEndpointConfig current = endpoint;
                co_return current;
            },
            std::nullopt, env));
    }

    void TearDown() override { runVoidTask(connection->shutdown()); }

    test::IsolatedEnvironment isolated;
    std::unique_ptr<devgateway::DevGateway> gateway;
    GatewayEndpointConfig endpoint;
    std::shared_ptr<GatewayConnection> connection;
    ConnectionMode mode = ConnectionMode::local;
};

} // namespace

TEST_F(AdapterTest, ConfigStoreLoadsAndSavesThroughTheConnection)
{
    gateway->state().config
        = { { QStringLiteral("gateway"), AnyCodable::Object { { QStringLiteral("port"), qint64(19001) } } } };
    ConfigStore store(connection, [this] { return mode == ConnectionMode::remote; });
    const auto root = runTask(store.load());
    ASSERT_TRUE(root);
    EXPECT_EQ(store.lastHash(), gateway->state().configHash());

    auto edited = *root;
    runVoidTask(store.save(edited));
    EXPECT_TRUE(gateway->receivedMethods().contains(QStringLiteral("config.set")));

    // Remote mode and a gateway that cannot be reached: the failure reaches the caller.
    mode = ConnectionMode::remote;
    gateway.reset();
    endpoint = GatewayEndpointConfig { refusedUrl(), token, std::nullopt };
    EXPECT_ANY_THROW(runTask(store.load()));
}

TEST_F(AdapterTest, HealthProbeReportsPayloadsAndFailuresAsValues)
{
    GatewayConnectionHealthProbe probe(connection.get());
    const auto ok = runTask(probe.health(3000));
    ASSERT_TRUE(ok);
    EXPECT_TRUE(ok->succeeded());
    EXPECT_TRUE(ok->payload->contains("\"ok\""));

    // A refused handshake reads as an auth failure to the process manager. (Unconfigured:
    // no repair retries past the refusal.)
    mode = ConnectionMode::unconfigured;
    runVoidTask(connection->shutdown());
    gateway->rejectNextConnects(1,
        devgateway::DevGatewayRejection {
            QStringLiteral("AUTH_TOKEN_MISMATCH"), QStringLiteral("token mismatch"), false, std::nullopt });
    const auto refused = runTask(probe.health(3000));
    ASSERT_TRUE(refused);
    EXPECT_FALSE(refused->succeeded());
    EXPECT_EQ(refused->errorDomain, QStringLiteral("Gateway"));
    EXPECT_TRUE(GatewayProcessManager::isGatewayAuthFailure(*refused)) << refused->errorDescription.toStdString();

    // Nothing listening: a plain failure with the socket's description, never an auth one.
    endpoint = GatewayEndpointConfig { refusedUrl(), token, std::nullopt };
    const auto dead = runTask(probe.health(3000));
    ASSERT_TRUE(dead);
    EXPECT_FALSE(dead->succeeded());
    EXPECT_FALSE(dead->errorDescription.isEmpty());
    EXPECT_FALSE(GatewayProcessManager::isGatewayAuthFailure(*dead)) << dead->errorDescription.toStdString();
}

} // namespace GatewayConnectionAdaptersTests
