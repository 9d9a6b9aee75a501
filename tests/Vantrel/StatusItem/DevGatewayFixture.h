#pragma once
// A development gateway on loopback and a gateway connection to it, for the status menu's
// loaders.

#include "DevGateway.h"
#include "DevGatewayMenuHandlers.h"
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
        if (connection)
            runVoidTask(connection->shutdown());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static QString token() { return QStringLiteral("menu-token"); }

    std::unique_ptr<GatewayConnection> makeConnection()
    {
        return loopbackConnection(GatewayEndpointConfig { gateway->url(), token(), std::nullopt });
    }
    // The realistic session store the status menu is looked at with.
    void seedSessions() { devgateway::menu::seedSessions(gateway->state()); }

    int requestsOf(const QString &method) const { return int(gateway->receivedMethods().count(method)); }
    protocol::AnyCodable lastParams(const QString &method) { return gateway->state().lastParams[method]; }

    IsolatedEnvironment isolated;
    std::unique_ptr<devgateway::DevGateway> gateway;
    std::unique_ptr<GatewayConnection> connection;
};

} // namespace vantrel::test
