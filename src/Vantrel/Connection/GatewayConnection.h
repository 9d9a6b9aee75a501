#pragma once
// The one road from the application to the gateway.
//
// Every gateway request of the app goes through GatewayConnection::shared(): before each
// request it asks its provider where the gateway is, keeps its channel while URL, token and
// password stay the same and replaces it when any changes, and on failure repairs what the
// connection mode allows (local: start the local gateway, retry, fall back to the tailnet
// address; cloud and remote: rebuild the SSH control tunnel and retry against a freshly
// resolved endpoint). Pushes of the channel are fanned out to every subscriber's buffered
// stream. The last hello answers small questions (canvas host, main session key, paths).
//
// Used on the main thread; coroutines interleave at their waits like an actor. Errors are
// thrown: the channel's errors (GatewayErrors.h) unchanged, GatewayTransportError of domain
// "Gateway" code 0 "gateway not configured", the provider's own errors, GatewayDecodingError
// for payloads that do not decode, CancelledError when the caller's token fires in a wait.

#include "Vantrel/Config/ConfigGatewayRequester.h"
#include "Vantrel/Connection/CronModels.h"
#include "Vantrel/Connection/GatewayEndpointState.h"
#include "Vantrel/Connection/GatewayMethod.h"
#include "Vantrel/Connection/GatewayRequestRecords.h"
#include "Vantrel/Support/ConnectionMode.h"
#include "VantrelChatUI/ChatEventRecords.h"
#include "VantrelChatUI/ChatMessageRecords.h"
#include "VantrelKit/Async/BufferedStream.h"
#include "VantrelKit/Async/CancellationToken.h"
#include "VantrelKit/Gateway/GatewayChannelTimings.h"
#include "VantrelKit/Gateway/GatewayConnectOptions.h"
#include "VantrelKit/Gateway/GatewayErrors.h"
#include "VantrelKit/Gateway/GatewayPush.h"
#include "VantrelKit/Gateway/WebSocketTasking.h"
#include "VantrelKit/Logging/Logger.h"
#include "VantrelProtocol/CronRecords.h"
#include "VantrelProtocol/RecordCoding.h"

#include <QObject>
#include <QUuid>

#include <chrono>
#include <map>
#include <memory>

namespace vantrel {

class GatewayChannelActor;

class GatewayConnection : public QObject, public ConfigGatewayRequester
{
    Q_OBJECT
public:
    using Method = GatewayMethod;
    using Object = protocol::AnyCodable::Object;
    using ConfigProvider = std::function<QCoro::Task<GatewayEndpointConfig>()>;

    // What the repair rules need of the rest of the app; every member has a live default.
    struct Environment
    {
        std::function<ConnectionMode()> connectionMode;
        // While paused the local gateway is never started again by a repair.
        std::function<bool()> isPaused;
        // Asks for the local gateway to be running (the process manager's setActive(true)).
        std::function<void()> requestLocalGateway;
        std::function<QCoro::Task<void>()> stopRemoteTunnels;
        std::function<QCoro::Task<quint16>()> ensureRemoteControlTunnel;
        std::function<QCoro::Task<std::optional<GatewayEndpointConfig>>(QUrl)> fallbackToTailnet;
        // The signed-in account, for the sender identity of chat messages.
        std::function<ChatSenderAccount()> account;
        std::vector<std::chrono::milliseconds> backoff { std::chrono::milliseconds(150), std::chrono::milliseconds(400),
            std::chrono::milliseconds(900) };

        // The time constants of each new channel (tests shorten them).
        GatewayChannelTimings channelTimings;

        static Environment live();
    };

    GatewayConnection(ConfigProvider provider, std::optional<WebSocketSessionBox> session, Environment environment,
        QObject *parent = nullptr);
    ~GatewayConnection() override;

    // The application's one connection, over the endpoint store.
    static GatewayConnection &shared();

    // ---- the request road ----
    QCoro::Task<QByteArray> request(QString method, std::optional<Object> params = std::nullopt,
        std::optional<double> timeoutMs = std::nullopt, std::optional<CancellationToken> cancel = std::nullopt);
    QCoro::Task<QByteArray> requestRaw(
        Method method, std::optional<Object> params = std::nullopt, std::optional<double> timeoutMs = std::nullopt);
    QCoro::Task<void> requestVoid(
        Method method, std::optional<Object> params = std::nullopt, std::optional<double> timeoutMs = std::nullopt);
    template<typename T>
    QCoro::Task<T> requestDecoded(
        Method method, std::optional<Object> params = std::nullopt, std::optional<double> timeoutMs = std::nullopt)
    {
        const QByteArray data = co_await request(rawValue(method), std::move(params), timeoutMs);
        co_return decodePayload<T>(rawValue(method), data);
    }
    template<typename T> static T decodePayload(const QString &method, const QByteArray &data)
    {
        protocol::DecodingError error;
        if (auto value
            = protocol::decodeJson<T>(data.isEmpty() ? QByteArrayView("null") : QByteArrayView(data), &error))
            return std::move(*value);
        throw GatewayDecodingError(method, error.description());
    }

    // ConfigGatewayRequester: the payload parsed, and every failure as a ConfigStoreError
    // (unreachable on the way, refused for the gateway's error) rather than the channel's errors.
    QCoro::Task<protocol::AnyCodable> requestValue(
        QString method, std::optional<Object> params, int timeoutMs) override;

    QCoro::Task<void> refresh();
    std::optional<GatewayAuthSource> authSource() const;
    // The one rule for every repair that would start the local gateway: asks for it unless the
    // app is paused. False when paused (nothing was asked).
    bool requestLocalGatewayUnlessPaused();
    QCoro::Task<void> shutdown();
    // The gateway URL the current channel was made for; none before the first request.
    std::optional<QUrl> configuredURL() const;

    // ---- answers from the last hello ----
    std::optional<QString> canvasHostUrl() const;
    std::optional<QString> cachedMainSessionKey() const;
    std::optional<QString> cachedGatewayVersion() const;
    bool isConnectedToRemoteGateway() const;
    struct SnapshotPaths
    {
        std::optional<QString> configPath;
        std::optional<QString> stateDir;
    };
    SnapshotPaths snapshotPaths() const;
    QString canonicalizeSessionKey(const QString &key) const;

    // ---- pushes ----
    // The current hello first (when one is cached), then every later push; keeps the newest n.
    BufferedStream<GatewayPush> subscribe(std::size_t bufferingNewest);
    std::size_t subscriberCount() const { return m_subscribers.size(); }
    // Ends every subscriber's stream (as a connection that goes away does); readers that want
    // more pushes subscribe again.
    void endSubscriptions();

    // ---- typed requests ----
    QCoro::Task<GatewayAgentResult> sendAgent(GatewayAgentInvocation invocation);
    QCoro::Task<bool> healthOK(int timeoutMs);
    QCoro::Task<QString> mainSessionKey(double timeoutMs);
    static QString mainSessionKey(const QByteArray &configGetData); // throws GatewayDecodingError

    QCoro::Task<chat::VantrelChatSendResponse> chatSend(QString sessionKey, QString message, QString thinking,
        QString idempotencyKey, QList<chat::VantrelChatAttachmentPayload> attachments, int timeoutMs);
    QCoro::Task<chat::VantrelChatHistoryPayload> chatHistory(
        QString sessionKey, std::optional<int> limit, std::optional<int> timeoutMs);
    QCoro::Task<chat::VantrelSessionsPreviewPayload> sessionsPreview(
        QStringList keys, std::optional<int> limit, std::optional<int> maxChars, std::optional<int> timeoutMs);
    static QString senderName(const ChatSenderAccount &account);

    QCoro::Task<QList<CronJob>> cronList(bool includeDisabled);
    QCoro::Task<QList<CronRunLogEntry>> cronRuns(QString jobId, int limit);
    QCoro::Task<void> cronRun(QString jobId, bool force);
    QCoro::Task<void> cronRemove(QString jobId);
    QCoro::Task<void> cronUpdate(QString jobId, Object patch);
    QCoro::Task<CronSchedulerStatus> cronStatus();
    static QList<CronJob> decodeCronListResponse(const QByteArray &data);
    static QList<CronRunLogEntry> decodeCronRunsResponse(const QByteArray &data);

    QCoro::Task<void> voiceWakeSetTriggers(QStringList triggers);
    QCoro::Task<QStringList> voiceWakeGetTriggers();
    QCoro::Task<void> talkMode(bool enabled, std::optional<QString> phase);
    // The reply is awaited `timeoutMs` plus skillsInstallReplyMarginMs (the default limit without one).
    static constexpr int skillsInstallReplyMarginMs = 5000;
    QCoro::Task<SkillInstallResult> skillsInstall(QString name, QString installId, std::optional<int> timeoutMs);
    QCoro::Task<void> devicePairApprove(QString requestId);
    QCoro::Task<void> devicePairReject(QString requestId);
    QCoro::Task<void> nodePairApprove(QString requestId);
    QCoro::Task<void> nodePairReject(QString requestId);

Q_SIGNALS:
    // A hello named the main session (for the activity store).
    void mainSessionKeyChanged(const QString &key);
    // A push may have changed the chat history (a hello, a sequence gap, a terminal chat event).
    void historyDidChange();

private:
    using Channel = std::shared_ptr<GatewayChannelActor>;

    QCoro::Task<void> configure(const GatewayEndpointConfig &endpointRef);
    QCoro::Task<QByteArray> sendOn(
        Channel channel, QString method, std::optional<Object> params, std::optional<double> timeoutMs);
    QCoro::Task<QByteArray> attempts(QString method, std::optional<Object> params, std::optional<double> timeoutMs,
        bool askProvider, std::optional<CancellationToken> cancel);
    QCoro::Task<void> backoffWait(std::size_t index, std::optional<CancellationToken> cancel);
    void broadcast(const GatewayPush &push, const GatewayChannelActor *from);
    QString sessionDefaultString(const QString &key) const;

    ConfigProvider m_provider;
    std::optional<WebSocketSessionBox> m_session;
    Environment m_env;
    Logger m_logger = Logger::make(QStringLiteral("gateway.connection"));
    Channel m_client;
    std::optional<GatewayEndpointConfig> m_configured;
    std::map<QUuid, BufferedStream<GatewayPush>::Feed> m_subscribers;
    std::optional<protocol::HelloOk> m_lastSnapshot;
};

} // namespace vantrel
