#pragma once
// A development gateway on loopback and a gateway connection to it, for the status menu's
// loaders.

#include "DevGateway.h"
#include "Vantrel/Connection/GatewayConnection.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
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

    static QString token() { return QStringLiteral("menu-token"); }

    std::unique_ptr<GatewayConnection> makeConnection()
    {
        using namespace std::chrono_literals;
        GatewayConnection::Environment env;
        env.connectionMode = [] { return ConnectionMode::remote; };
        env.isPaused = [] { return false; };
        env.requestLocalGateway = [] {};
        env.stopRemoteTunnels = []() -> QCoro::Task<void> { co_return; };
        env.ensureRemoteControlTunnel = []() -> QCoro::Task<quint16> { co_return quint16(1); };
        env.fallbackToTailnet = [](QUrl) -> QCoro::Task<std::optional<GatewayEndpointConfig>> { co_return std::nullopt; };
        env.account = [] { return ChatSenderAccount{}; };
        env.backoff = {};
        env.channelTimings.connectTimeoutSeconds = 3;
        env.channelTimings.connectChallengeTimeoutSeconds = 2;
        env.channelTimings.defaultRequestTimeoutMs = 3000;
        env.channelTimings.maxReconnectAttempts = 0;
        const GatewayEndpointConfig endpoint{gateway->url(), token(), std::nullopt};
        return std::make_unique<GatewayConnection>(
            [endpoint]() -> QCoro::Task<GatewayEndpointConfig> {
                GatewayEndpointConfig current = endpoint;
                co_return current;
            },
            std::nullopt, env);
    }

    int requestsOf(const QString &method) const { return int(gateway->receivedMethods().count(method)); }
    protocol::AnyCodable lastParams(const QString &method) { return gateway->state().lastParams[method]; }

    IsolatedEnvironment isolated;
    std::unique_ptr<devgateway::DevGateway> gateway;
    std::unique_ptr<GatewayConnection> connection;
};

// The error a task ends with, or null.
template<typename T>
std::exception_ptr failureOf(QCoro::Task<T> &&task)
{
    try {
        if constexpr (std::is_void_v<T>)
            runVoidTask(std::move(task));
        else
            runTask(std::move(task));
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

} // namespace vantrel::test
