#include "VantrelKit/Gateway/GatewayChannelActor.h"
#include "VantrelKit/Gateway/GatewayErrors.h"
#include "VantrelKit/Gateway/GatewayPayloadDecoding.h"
#include "VantrelKit/Gateway/GatewayTLSPinningSession.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace vantrel;
using protocol::AnyCodable;

TEST(GatewayConnectAuthError, TrimsAndClassifies)
{
    const GatewayConnectAuthError blank(
        QStringLiteral(" \n "), QStringLiteral(" PAIRING_REQUIRED\n"), false, QStringLiteral(""));
    EXPECT_EQ(blank.message(), QStringLiteral("gateway connect failed"));
    EXPECT_EQ(blank.detail(), GatewayConnectAuthDetailCode::pairingRequired);
    EXPECT_TRUE(blank.isNonRecoverable());
    EXPECT_FALSE(blank.recommendedNextStepRaw());

    const GatewayConnectAuthError lower(
        QStringLiteral("m"), QStringLiteral("pairing_required"), true, QStringLiteral("WAIT_THEN_RETRY"));
    EXPECT_FALSE(lower.detail());
    EXPECT_FALSE(lower.isNonRecoverable());
    EXPECT_EQ(*lower.detailCode(), QStringLiteral("pairing_required"));
    EXPECT_FALSE(lower.recommendedNextStep());

    struct Case
    {
        const char *code;
        bool nonRecoverable;
    };
    for (const Case &c : { Case { "AUTH_TOKEN_MISMATCH", false }, Case { "AUTH_DEVICE_TOKEN_MISMATCH", false },
             Case { "AUTH_UNAUTHORIZED", false }, Case { "AUTH_TAILSCALE_WHOIS_FAILED", false },
             Case { "DEVICE_AUTH_SIGNATURE_EXPIRED", false }, Case { "AUTH_RATE_LIMITED", true },
             Case { "DEVICE_IDENTITY_REQUIRED", true }, Case { "AUTH_PASSWORD_MISMATCH", true } }) {
        const GatewayConnectAuthError e(QStringLiteral("x"), QString::fromLatin1(c.code), false, std::nullopt);
        EXPECT_EQ(e.isNonRecoverable(), c.nonRecoverable) << c.code;
    }
}

TEST(GatewayResponseError, Descriptions)
{
    EXPECT_EQ(GatewayResponseError(QStringLiteral("m"), QStringLiteral("  "), std::nullopt, std::nullopt).message(),
        QStringLiteral("m: gateway error"));
    EXPECT_EQ(
        GatewayResponseError(QStringLiteral("m"), QStringLiteral(" NOT_PAIRED "), QStringLiteral("no"), std::nullopt)
            .message(),
        QStringLiteral("m: [NOT_PAIRED] no"));
    EXPECT_EQ(
        GatewayResponseError(QStringLiteral("m"), QStringLiteral("GATEWAY_ERROR"), QStringLiteral("x"), std::nullopt)
            .message(),
        QStringLiteral("m: x"));
}

TEST(GatewayErrors, WrapPassesGatewayErrorsAndPrefixesTheRest)
{
    const auto response = std::make_exception_ptr(GatewayResponseError(QStringLiteral("m"), {}, {}, {}));
    EXPECT_EQ(GatewayErrors::wrap(response, QStringLiteral("ctx")), response);
    const auto socket = std::make_exception_ptr(
        GatewayTransportError(QString::fromLatin1(GatewayTransportError::socketDomain), 7, QString()));
    try {
        std::rethrow_exception(GatewayErrors::wrap(socket, QStringLiteral("gateway receive")));
    } catch (const GatewayTransportError &e) {
        EXPECT_EQ(e.description(), QStringLiteral("gateway receive: cancelled"));
        EXPECT_EQ(e.code(), 7);
    }
    const auto own = std::make_exception_ptr(GatewayTransportError::gateway(1, QStringLiteral("connect timed out")));
    EXPECT_EQ(GatewayErrors::describe(GatewayErrors::wrap(own, QStringLiteral("connect to gateway @ ws://h"))),
        QStringLiteral("connect to gateway @ ws://h: connect timed out"));
}

TEST(GatewayConnectChallengeSupport, Nonce)
{
    using GatewayConnectChallengeSupport::nonce;
    EXPECT_EQ(
        nonce(AnyCodable::Object { { QStringLiteral("nonce"), QStringLiteral("  abc ") } }), QStringLiteral("abc"));
    EXPECT_FALSE(nonce(AnyCodable::Object { { QStringLiteral("nonce"), QStringLiteral("") } }));
    EXPECT_FALSE(nonce(AnyCodable::Object { { QStringLiteral("nonce"), qint64(5) } }));
    EXPECT_FALSE(nonce(std::nullopt));
}

TEST(GatewayChannelActor, TrustedDeviceRetryHosts)
{
    struct Case
    {
        const char *host;
        bool trusted;
    };
    for (const Case &c :
        { Case { "localhost", true }, Case { " LOCALHOST ", true }, Case { "::1", true }, Case { "127.0.0.1", true },
            Case { "127.8.9.10", true }, Case { "127.example.com", false }, Case { "127.0.0.1.nip.io", false },
            Case { "127.1", false }, Case { "127.0.0.300", false }, Case { "localhost.example.com", false },
            Case { "10.0.0.5", false }, Case { "", false }, Case { "0:0:0:0:0:0:0:1", false } }) {
        EXPECT_EQ(GatewayConnectAuth::isTrustedDeviceRetryHost(QString::fromLatin1(c.host)), c.trusted) << c.host;
    }
}

TEST(GatewayTLSPinningSession, MakesSocketsThatTakeSixteenMebibyteMessages)
{
    GatewayTLSPinningSession session(GatewayTLSParams { true, QStringLiteral("ab"), false, std::nullopt });
    EXPECT_TRUE(session.params().required);
    WebSocketTaskBox box = session.makeWebSocketTask(QUrl(QStringLiteral("wss://127.0.0.1:1")));
    ASSERT_TRUE(box);
    EXPECT_EQ(box.state(), WebSocketTasking::State::suspended);
    auto *task = static_cast<QtWebSocketTask *>(box.task());
    EXPECT_EQ(task->socket().maxAllowedIncomingMessageSize(), quint64(16 * 1024 * 1024));
}
