#include "Vantrel/Connection/ConnectionMessages.h"
#include "Vantrel/Connection/ControlChannelError.h"
#include "Vantrel/Connection/GatewayMethod.h"
#include "Vantrel/Connection/UrlLoadingError.h"
#include "VantrelKit/Async/CancellationToken.h"

#include <gtest/gtest.h>

#include <QAbstractSocket>

using namespace vantrel;

namespace {

std::exception_ptr socketError(int code, const QString &text = QStringLiteral("x"))
{
    return std::make_exception_ptr(GatewayTransportError(QStringLiteral("WebSocket"), code, text));
}

ConnectionMessages::Context context(bool remote)
{
    return { [] { return 19001; }, [remote] { return remote; } };
}

} // namespace

TEST(UrlLoadingError, ClassifiesQtSocketFailures)
{
    struct Case
    {
        std::exception_ptr error;
        std::optional<UrlLoadingErrorCode> expected;
    };
    const Case cases[] = {
        { socketError(QAbstractSocket::ConnectionRefusedError), UrlLoadingErrorCode::cannotConnectToHost },
        { socketError(QAbstractSocket::HostNotFoundError), UrlLoadingErrorCode::cannotFindHost },
        { socketError(QAbstractSocket::RemoteHostClosedError), UrlLoadingErrorCode::networkConnectionLost },
        { socketError(QAbstractSocket::SocketTimeoutError), UrlLoadingErrorCode::timedOut },
        { socketError(QAbstractSocket::NetworkError), UrlLoadingErrorCode::notConnectedToInternet },
        { socketError(1001, QString()), UrlLoadingErrorCode::cancelled },
        { socketError(1001, QStringLiteral("gateway connect: cancelled")), UrlLoadingErrorCode::cancelled },
        { socketError(1006, QStringLiteral("socket closed (code 1006)")), UrlLoadingErrorCode::networkConnectionLost },
        { socketError(0, QStringLiteral("socket is not connected")), UrlLoadingErrorCode::networkConnectionLost },
        { socketError(QAbstractSocket::SslHandshakeFailedError), std::nullopt },
        { std::make_exception_ptr(GatewayTransportError::gateway(5, QStringLiteral("timed out"))), std::nullopt },
        { std::make_exception_ptr(GatewayResponseError(QStringLiteral("m"), std::nullopt, std::nullopt, std::nullopt)),
            std::nullopt },
        { std::make_exception_ptr(CancelledError()), std::nullopt },
        { std::make_exception_ptr(std::runtime_error("x")), std::nullopt },
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(UrlLoadingError::classify(cases[i].error), cases[i].expected) << i;
}

TEST(ConnectionMessages, FriendlyTextsFollowTheirPrecedence)
{
    struct Case
    {
        std::exception_ptr error;
        bool remote;
        QString expected;
    };
    const Case cases[] = {
        { std::make_exception_ptr(ControlChannelError::badResponse(QStringLiteral("Gateway error: kept"))), false,
            QStringLiteral("Gateway error: kept") },
        { std::make_exception_ptr(ControlChannelError::disconnected()), false,
            QStringLiteral("Control channel disconnected") },
        { std::make_exception_ptr(GatewayConnectAuthError(
              QStringLiteral("no"), QStringLiteral("AUTH_TOKEN_MISMATCH"), false, std::nullopt)),
            false,
            QStringLiteral(
                "Gateway token mismatch. Check gateway.auth.token or VANTREL_GATEWAY_TOKEN on the gateway host.") },
        { std::make_exception_ptr(
              GatewayConnectAuthError(QStringLiteral("no"), QStringLiteral("PAIRING_REQUIRED"), false, std::nullopt)),
            false,
            QStringLiteral("Pairing required. In an already-paired Vantrel client, run /pair approve, then check the "
                           "connection again.") },
        { std::make_exception_ptr(
              GatewayTransportError::gateway(0, QStringLiteral("gateway connect: hello failed (unexpected response)"))),
            true,
            QStringLiteral(
                "Gateway handshake got non-gateway data on localhost:19001.\nAnother process is using that port "
                "or the SSH forward failed.\nStop the local gateway/port-forward on 19001 and retry Remote mode.") },
        { socketError(1001, QString()), false,
            QStringLiteral("Gateway connection was closed; start the gateway (localhost:19001) and retry.") },
        { socketError(QAbstractSocket::ConnectionRefusedError), true,
            QStringLiteral(
                "Cannot reach gateway at localhost:19001.\nRemote mode uses an SSH tunnel\u2014check the SSH "
                "target and that the tunnel is running.") },
        { socketError(QAbstractSocket::HostNotFoundError), false,
            QStringLiteral("Cannot reach gateway at localhost:19001; ensure the gateway is running.") },
        { socketError(QAbstractSocket::RemoteHostClosedError), false,
            QStringLiteral("Gateway connection dropped; gateway likely restarted\u2014retry.") },
        { socketError(QAbstractSocket::SocketTimeoutError), false,
            QStringLiteral("Gateway request timed out; check gateway on localhost:19001.") },
        { socketError(QAbstractSocket::NetworkError), false,
            QStringLiteral("No network connectivity; cannot reach gateway.") },
        { std::make_exception_ptr(GatewayTransportError::gateway(5, QStringLiteral("gateway socket unavailable"))),
            false, QStringLiteral("Gateway request timed out; check the gateway process on localhost:19001.") },
        { std::make_exception_ptr(GatewayTransportError::gateway(0, QStringLiteral("  GATEWAY ERROR: boom \n"))), false,
            QStringLiteral("GATEWAY ERROR: boom") },
        { std::make_exception_ptr(GatewayTransportError::gateway(0, QStringLiteral(" boom "))), false,
            QStringLiteral("Gateway error: boom") },
        { std::make_exception_ptr(GatewayTransportError::gateway(0, QString())), false,
            QStringLiteral("Gateway error: unknown gateway error") },
        { std::make_exception_ptr(GatewayTransportError::gateway(0, QStringLiteral("   "))), false,
            QStringLiteral("Gateway error: ") },
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(
            ConnectionMessages::friendlyGatewayMessage(cases[i].error, context(cases[i].remote)), cases[i].expected)
            << i;
}

TEST(ConnectionMessages, MappingAMappedErrorChangesNothing)
{
    const QString once = ConnectionMessages::friendlyGatewayMessage(
        socketError(QAbstractSocket::RemoteHostClosedError), context(false));
    const QString twice = ConnectionMessages::friendlyGatewayMessage(
        std::make_exception_ptr(ControlChannelError::badResponse(once)), context(false));
    EXPECT_EQ(once, twice);
}

TEST(ConnectionMessages, AuthSourceLabels)
{
    using ConnectionMessages::formatAuthSource;
    EXPECT_EQ(formatAuthSource(std::nullopt, false), std::nullopt);
    EXPECT_EQ(formatAuthSource(GatewayAuthSource::sharedToken, true),
        QStringLiteral("Auth: shared token (gateway.remote.token)"));
    EXPECT_EQ(formatAuthSource(GatewayAuthSource::sharedToken, false),
        QStringLiteral("Auth: shared token (gateway.auth.token)"));
    EXPECT_EQ(formatAuthSource(GatewayAuthSource::password, true),
        QStringLiteral("Auth: password (gateway.remote.password)"));
    EXPECT_EQ(
        formatAuthSource(GatewayAuthSource::deviceToken, true), QStringLiteral("Auth: device token (paired device)"));
    EXPECT_EQ(formatAuthSource(GatewayAuthSource::bootstrapToken, false),
        QStringLiteral("Auth: bootstrap token (setup code)"));
    EXPECT_EQ(formatAuthSource(GatewayAuthSource::none, false), QStringLiteral("Auth: none"));
}

TEST(GatewayMethod, RawValuesAreTheExactMethodTexts)
{
    EXPECT_EQ(allGatewayMethods().size(), 45u);
    EXPECT_EQ(rawValue(GatewayMethod::agent), QStringLiteral("agent"));
    EXPECT_EQ(rawValue(GatewayMethod::setHeartbeats), QStringLiteral("set-heartbeats"));
    EXPECT_EQ(rawValue(GatewayMethod::systemEvent), QStringLiteral("system-event"));
    EXPECT_EQ(rawValue(GatewayMethod::voicewakeGet), QStringLiteral("voicewake.get"));
    EXPECT_EQ(rawValue(GatewayMethod::cronRun), QStringLiteral("cron.run"));
    EXPECT_EQ(rawValue(GatewayMethod::cronRuns), QStringLiteral("cron.runs"));
    EXPECT_EQ(rawValue(GatewayMethod::execApprovalResolve), QStringLiteral("exec.approval.resolve"));
    EXPECT_EQ(rawValue(GatewayMethod::syncShare), QStringLiteral("sync.share"));
    QSet<QString> seen;
    for (const auto method : allGatewayMethods())
        seen.insert(rawValue(method));
    EXPECT_EQ(seen.size(), 45);
}
