#pragma once
// A development gateway on loopback, a gateway connection to it and a control channel over
// that, for the status menu's loaders.

#include "DevGateway.h"
#include "DevGatewayMenuHandlers.h"
#include "Vantrel/Connection/ControlChannel.h"
#include "Vantrel/Connection/GatewayConnection.h"

#include "../Support/LoopbackGatewayConnection.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace vantrel::test {

class DevGatewayFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gateway.reset(devgateway::DevGateway::start(0, token(), QString()));
        ASSERT_TRUE(gateway);
        connection = makeConnection();
    }
    // Shutting the channel down fails its waiters, so a request a test left running (a
    // prewarm the menu raced against its deadline) finishes instead of staying suspended.
    void TearDown() override
    {
        channel.reset();
        if (connection)
            runVoidTask(connection->shutdown());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static QString token() { return QStringLiteral("menu-token"); }

    std::unique_ptr<GatewayConnection> makeConnection()
    {
        return loopbackConnection(GatewayEndpointConfig { gateway->url(), token(), std::nullopt });
    }
    // The control channel over the connection, made on first use. Its recoveries find the app
    // unconfigured and do nothing, so the link state moves only with what a test asks.
    ControlChannel &controlChannel()
    {
        if (!channel) {
            ControlChannel::Dependencies deps;
            deps.connection = connection.get();
            deps.connectionMode = [] { return ConnectionMode::unconfigured; };
            channel = std::make_unique<ControlChannel>(deps);
        }
        return *channel;
    }
    // The realistic session store the status menu is looked at with.
    void seedSessions() { devgateway::menu::seedSessions(gateway->state()); }

    int requestsOf(const QString &method) const { return int(gateway->receivedMethods().count(method)); }
    protocol::AnyCodable lastParams(const QString &method) { return gateway->state().lastParams[method]; }

    IsolatedEnvironment isolated;
    std::unique_ptr<devgateway::DevGateway> gateway;
    std::unique_ptr<GatewayConnection> connection;
    std::unique_ptr<ControlChannel> channel;
};

} // namespace vantrel::test
