#pragma once
// The app's connection to the gateway in the node role.
//
// It owns at most one channel and keeps it across connect() calls until the endpoint, the
// credentials or the connect options change; tells its owner once per connection that the
// node is connected and every time the channel drops; answers "node.invoke.request" events
// through the owner's handler under a time limit (exactly one "node.invoke.result" per
// request, in order); sends node events and forwards requests whose parameters are JSON
// text; keeps the canvas host URL of the connection; and fans every event frame out to
// subscriber streams.
//
// Threading: main thread only; coroutines interleave at co_await points like an actor.
// Errors are thrown (GatewayErrors.h, protocol::Json errors as GatewayDecodingError).

#include "VantrelKit/Async/AsyncPromise.h"
#include "VantrelKit/Bridge/BridgeFrames.h"
#include "VantrelKit/Gateway/GatewayChannelActor.h"
#include "VantrelKit/Gateway/GatewayServerEventStream.h"
#include "VantrelKit/Logging/Logger.h"

#include <QObject>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace vantrel {

struct GatewayNodeSessionTimings
{
    // Limit for an invoke request that names none.
    qint64 defaultInvokeTimeoutMs = 30000;
    // How long connect() waits for the hello snapshot after the handshake.
    int snapshotWaitMs = 500;
    GatewayChannelTimings channel;
};

class GatewayNodeSession : public QObject
{
    Q_OBJECT
public:
    using OnConnected = std::function<QCoro::Task<void>()>;
    using OnDisconnected = std::function<QCoro::Task<void>(QString reason)>;
    using OnInvoke = std::function<QCoro::Task<BridgeInvokeResponse>(BridgeInvokeRequest)>;

    explicit GatewayNodeSession(GatewayNodeSessionTimings timings = {}, QObject *parent = nullptr);
    ~GatewayNodeSession() override;

    QCoro::Task<void> connect(QUrl url, std::optional<QString> token, std::optional<QString> bootstrapToken,
        std::optional<QString> password, GatewayConnectOptions connectOptions,
        std::optional<WebSocketSessionBox> sessionBox, OnConnected onConnected, OnDisconnected onDisconnected,
        OnInvoke onInvoke);
    QCoro::Task<void> disconnect();

    std::optional<QString> currentCanvasHostUrl() const { return m_canvasHostUrl; }
    QCoro::Task<bool> refreshNodeCanvasCapability(int timeoutMs);
    // "host:port" of the current gateway; IPv6 hosts in brackets.
    std::optional<QString> currentRemoteAddress() const;
    QCoro::Task<void> sendEvent(QString event, std::optional<QString> payloadJSON);
    QCoro::Task<QByteArray> request(QString method, std::optional<QString> paramsJSON, int timeoutSeconds);
    // A stream of every event frame from now on, keeping the newest `bufferingNewest`.
    std::shared_ptr<GatewayServerEventStream> subscribeServerEvents(int bufferingNewest);

    // Two option values share a key exactly when they can share a channel.
    static QString connectOptionsKey(const GatewayConnectOptions &options);
    // Parameters from JSON text: none for absent/empty text or a non-object; throws
    // GatewayDecodingError when the text is not JSON.
    static std::optional<protocol::AnyCodable::Object> decodeParamsJSON(const std::optional<QString> &text);

    // For diagnostics and tests.
    GatewayChannelActor *channel() const { return m_channel.get(); }
    qsizetype subscriberCount() const { return qsizetype(m_subscribers.size()); }

private:
    struct InvokePayload;

    QCoro::Task<void> handlePush(GatewayPush push);
    QCoro::Task<void> handleEvent(protocol::EventFrame frame);
    QCoro::Task<BridgeInvokeResponse> invokeWithTimeout(
        BridgeInvokeRequest request, std::optional<qint64> timeoutMs, OnInvoke onInvoke);
    QCoro::Task<void> sendInvokeResult(QString id, QString nodeId, BridgeInvokeResponse response);
    void broadcastServerEvent(const protocol::EventFrame &frame);
    QCoro::Task<bool> waitForSnapshot(int timeoutMs);
    void drainSnapshotWaiters(bool value);
    QCoro::Task<void> onChannelDisconnected(QString reason);

    Logger m_logger;
    GatewayNodeSessionTimings m_timings;
    std::unique_ptr<GatewayChannelActor> m_channel;
    std::optional<QUrl> m_activeURL;
    std::optional<QString> m_activeToken;
    std::optional<QString> m_activeBootstrapToken;
    std::optional<QString> m_activePassword;
    std::optional<QString> m_activeConnectOptionsKey;
    std::optional<GatewayConnectOptions> m_connectOptions;
    OnConnected m_onConnected;
    OnDisconnected m_onDisconnected;
    OnInvoke m_onInvoke;
    bool m_hasEverConnected = false;
    bool m_hasNotifiedConnected = false;
    bool m_snapshotReceived = false;
    std::vector<std::shared_ptr<AsyncPromise<bool>>> m_snapshotWaiters;
    std::map<QUuid, std::weak_ptr<GatewayServerEventStream>> m_subscribers;
    std::optional<QString> m_canvasHostUrl;
};

} // namespace vantrel
