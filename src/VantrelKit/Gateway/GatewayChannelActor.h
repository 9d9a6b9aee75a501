#pragma once
// The one WebSocket client of the gateway.
//
// It connects on demand (the challenge-signed "connect" handshake), matches responses to
// requests under time limits, hands pushed events to its owner in order with sequence-gap
// notices, pings, watches the gateway's ticks and reconnects with back-off, pausing after
// authentication failures that retrying cannot cure.
//
// Threading: every member is used on the thread that made the channel (the main thread);
// coroutines interleave only at their co_await points, like an actor. Errors are thrown
// (GatewayErrors.h); the push and disconnect handlers are awaited and must not throw.
// Owners call shutdown() before dropping a channel; destroying it also stops every loop and
// fails what waits on it.

#include "VantrelKit/Async/AsyncPromise.h"
#include "VantrelKit/Async/CancellationToken.h"
#include "VantrelKit/Gateway/GatewayChannelTimings.h"
#include "VantrelKit/Gateway/GatewayConnectAuth.h"
#include "VantrelKit/Gateway/GatewayConnectOptions.h"
#include "VantrelKit/Gateway/GatewayPendingRequests.h"
#include "VantrelKit/Gateway/GatewayPush.h"
#include "VantrelKit/Gateway/WebSocketTasking.h"
#include "VantrelKit/Identity/DeviceIdentity.h"
#include "VantrelKit/Logging/Logger.h"

#include <QElapsedTimer>
#include <QObject>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace vantrel {

class GatewayChannelActor : public QObject
{
    Q_OBJECT
public:
    using PushHandler = std::function<QCoro::Task<void>(GatewayPush)>;
    using DisconnectHandler = std::function<QCoro::Task<void>(QString)>;

    GatewayChannelActor(QUrl url, std::optional<QString> token, std::optional<QString> bootstrapToken,
        std::optional<QString> password, std::optional<WebSocketSessionBox> session = std::nullopt,
        PushHandler pushHandler = {}, std::optional<GatewayConnectOptions> connectOptions = std::nullopt,
        DisconnectHandler disconnectHandler = {}, GatewayChannelTimings timings = {}, QObject *parent = nullptr);
    ~GatewayChannelActor() override;

    GatewayAuthSource authSource() const { return m_lastAuthSource; }
    QCoro::Task<void> shutdown();
    QCoro::Task<void> connect();
    // The response payload as JSON bytes (empty when the response has none).
    QCoro::Task<QByteArray> request(QString method, std::optional<protocol::AnyCodable::Object> params = std::nullopt,
        std::optional<double> timeoutMs = std::nullopt);
    QCoro::Task<void> send(QString method, std::optional<protocol::AnyCodable::Object> params = std::nullopt);

    static void appendDebugLog(const QString &line);

    // Read-only views for diagnostics and tests.
    bool isConnected() const { return m_connected; }
    bool isReconnectPausedForAuthFailure() const { return m_reconnectPausedForAuthFailure; }
    double tickIntervalMs() const { return m_tickIntervalMs; }
    std::optional<qint64> lastSeq() const { return m_lastSeq; }
    qint64 reconnectAttempts() const { return m_reconnectAttempts; }
    double backoffMs() const { return m_backoffMs; }
    bool isDeviceTokenRetryPending() const { return m_auth.isDeviceTokenRetryPending(); }
    bool isDeviceTokenRetryBudgetUsed() const { return m_auth.isDeviceTokenRetryBudgetUsed(); }
    const QUrl &url() const { return m_url; }

    // The credential choice, exposed for tests of its table.
    const GatewayConnectAuth &connectAuth() const { return m_auth; }

private:
    // handshake
    QCoro::Task<void> sendConnect(CancellationToken token);
    QCoro::Task<QString> waitForConnectChallenge(CancellationToken token);
    QCoro::Task<protocol::ResponseFrame> waitForConnectResponse(QString reqId, CancellationToken token);
    using SelectedConnectAuth = GatewayConnectAuth::SelectedConnectAuth;
    void handleConnectResponse(
        const protocol::ResponseFrame &response, const std::optional<DeviceIdentity> &identity, const QString &role);
    void finishConnectWaiters(const std::exception_ptr &error);

    // Handshaken, on a socket that runs: connect() has nothing to do. Requests ask first and
    // call it only when not, which spares them a coroutine each on a linked channel.
    bool isLinked() const { return m_connected && m_task && m_task.state() == WebSocketTasking::State::running; }

    // traffic
    std::pair<QString, QByteArray> encodeRequest(
        const QString &method, std::optional<protocol::AnyCodable::Object> params, const QString &kind);
    void listen();
    QCoro::Task<void> receiveLoop(WebSocketTaskBox task, CancellationToken token);
    QCoro::Task<void> deliverPush(GatewayPush push);
    static void logPushFailure(const std::exception_ptr &error);
    void failPending(const std::exception_ptr &error);

    // health
    void startWatchdog();
    QCoro::Task<void> watchdogLoop(CancellationToken token);
    void startKeepalive();
    QCoro::Task<void> keepaliveLoop(CancellationToken token);
    void startTickWatch();
    QCoro::Task<void> watchTicks(CancellationToken token);
    QCoro::Task<void> handleReceiveFailure(std::exception_ptr error);
    void scheduleReconnect();
    QCoro::Task<void> reconnectLoop();
    static QCoro::Task<bool> sleepMs(double ms, CancellationToken token);

    std::exception_ptr wrap(const std::exception_ptr &error, const QString &context) const;
    std::exception_ptr shutdownError() const;

    Logger m_logger;
    WebSocketTaskBox m_task;
    GatewayPendingRequests m_pending;
    bool m_connected = false;
    bool m_isConnecting = false;
    // Counts shutdowns: a connect that a shutdown overtook fails, even when its handshake
    // finished meanwhile, and so does a request or send that waited on a connect through one,
    // so nothing is sent on, or waits on, a channel that was shut down under it.
    quint64 m_shutdowns = 0;
    std::vector<std::shared_ptr<AsyncPromise<bool>>> m_connectWaiters;
    const QUrl m_url;
    GatewayConnectAuth m_auth;
    const WebSocketSessionBox m_session;
    const GatewayChannelTimings m_timings;
    double m_backoffMs;
    qint64 m_reconnectAttempts = 0;
    bool m_shouldReconnect = true;
    std::optional<qint64> m_lastSeq;
    std::optional<qint64> m_lastTickMs; // on the monotonic clock below
    QElapsedTimer m_clock;
    double m_tickIntervalMs;
    GatewayAuthSource m_lastAuthSource = GatewayAuthSource::none;
    CancellationToken m_lifetime; // cancelled by shutdown and destruction
    std::optional<CancellationToken> m_watchdogToken;
    std::optional<CancellationToken> m_tickToken;
    std::optional<CancellationToken> m_keepaliveToken;
    bool m_reconnectPausedForAuthFailure = false;
    // Shared, so that a push in flight keeps the handler alive without copying it per push.
    const std::shared_ptr<const PushHandler> m_pushHandler;
    const std::optional<GatewayConnectOptions> m_connectOptions;
    const DisconnectHandler m_disconnectHandler;
    bool m_reconnectRunning = false;
    bool m_alive = true;
};

} // namespace vantrel
