#include "VantrelKit/Gateway/GatewayNodeSession.h"

#include "VantrelKit/Async/AsyncTimeout.h"
#include "VantrelKit/Async/Detached.h"
#include "VantrelKit/Gateway/GatewayErrors.h"
#include "VantrelKit/Net/CanvasHostUrl.h"
#include "VantrelProtocol/Json.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace vantrel {

using protocol::AnyCodable;

struct GatewayNodeSession::InvokePayload
{
    QString id;
    QString nodeId;
    QString command;
    std::optional<QString> paramsJSON;
    std::optional<qint64> timeoutMs;
    std::optional<QString> idempotencyKey;
    VANTREL_RECORD(InvokePayload, VANTREL_FIELD("id", id), VANTREL_FIELD("nodeId", nodeId),
        VANTREL_FIELD("command", command), VANTREL_FIELD("paramsJSON", paramsJSON),
        VANTREL_FIELD("timeoutMs", timeoutMs), VANTREL_FIELD("idempotencyKey", idempotencyKey))
};

namespace {

// Thrown by the race when the handler is later than its limit.
struct InvokeTimedOut : VantrelError
{
    InvokeTimedOut()
        : VantrelError(QStringLiteral("node invoke timed out"))
    {
    }
    QString message() const override { return QStringLiteral("node invoke timed out"); }
};

QString joinedSorted(const QStringList &values)
{
    QStringList kept;
    for (const auto &value : values) {
        const QString trimmed = value.trimmed();
        if (!trimmed.isEmpty())
            kept.append(trimmed);
    }
    // Code-point order, independent of locale.
    std::sort(kept.begin(), kept.end(), [](const QString &a, const QString &b) { return a.compare(b) < 0; });
    return kept.join(QLatin1Char(','));
}

BridgeInvokeResponse failureResponse(const QString &id, const QString &message)
{
    BridgeInvokeResponse response;
    response.id = id;
    response.ok = false;
    response.error = VantrelNodeError(VantrelNodeErrorCode::unavailable, message);
    return response;
}

// Runs the owner's handler apart from the race; whatever it answers after the race has
// been decided is dropped by the promise (the first outcome stands).
QCoro::Task<void> runInvokeHandler(GatewayNodeSession::OnInvoke onInvoke, BridgeInvokeRequest request,
    std::shared_ptr<AsyncPromise<BridgeInvokeResponse>> promise)
{
    try {
        BridgeInvokeResponse response = co_await onInvoke(request);
        promise->resolve(std::move(response));
    } catch (...) {
        // A failing handler still owes the gateway its one answer.
        promise->resolve(failureResponse(request.id,
            QStringLiteral("node invoke failed: ")
                + GatewayErrors::describe(std::current_exception(), QStringLiteral("unknown error"))));
    }
}

QCoro::Task<void> forwardPush(QPointer<GatewayNodeSession> session, GatewayPush push,
    QCoro::Task<void> (GatewayNodeSession::*handler)(GatewayPush))
{
    if (session)
        co_await (session.data()->*handler)(std::move(push));
}

} // namespace

GatewayNodeSession::GatewayNodeSession(GatewayNodeSessionTimings timings, QObject *parent)
    : QObject(parent)
    , m_logger(Logger::make(QStringLiteral("node.gateway")))
    , m_timings(timings)
{
}

GatewayNodeSession::~GatewayNodeSession()
{
    drainSnapshotWaiters(false);
}

QString GatewayNodeSession::connectOptionsKey(const GatewayConnectOptions &options)
{
    QStringList permissions;
    for (const auto &[key, value] : options.permissions)
        permissions.append(key.trimmed() + QLatin1Char('=') + (value ? QLatin1Char('1') : QLatin1Char('0')));
    std::sort(
        permissions.begin(), permissions.end(), [](const QString &a, const QString &b) { return a.compare(b) < 0; });
    const QStringList parts {
        options.role.trimmed(),
        joinedSorted(options.scopes),
        joinedSorted(options.caps),
        joinedSorted(options.commands),
        options.clientId.trimmed(),
        options.clientMode.trimmed(),
        options.clientDisplayName.value_or(QString()).trimmed(),
        options.includeDeviceIdentity ? QStringLiteral("1") : QStringLiteral("0"),
        permissions.join(QLatin1Char(',')),
    };
    return parts.join(QLatin1Char('|'));
}

QCoro::Task<void> GatewayNodeSession::connect(QUrl url, std::optional<QString> token,
    std::optional<QString> bootstrapToken, std::optional<QString> password, GatewayConnectOptions connectOptions,
    std::optional<WebSocketSessionBox> sessionBox, OnConnected onConnected, OnDisconnected onDisconnected,
    OnInvoke onInvoke)
{
    QPointer<GatewayNodeSession> self(this);
    const QString key = connectOptionsKey(connectOptions);
    const bool needsNewChannel = !m_activeURL || *m_activeURL != url || m_activeToken != token
        || m_activeBootstrapToken != bootstrapToken || m_activePassword != password || m_activeConnectOptionsKey != key
        || !m_channel;
    // The latest callbacks are always the ones called, also when the channel stays.
    m_connectOptions = connectOptions;
    m_onConnected = std::move(onConnected);
    m_onDisconnected = std::move(onDisconnected);
    m_onInvoke = std::move(onInvoke);

    if (needsNewChannel) {
        m_hasNotifiedConnected = false;
        m_snapshotReceived = false;
        drainSnapshotWaiters(false);
        if (m_channel) {
            std::unique_ptr<GatewayChannelActor> old = std::move(m_channel);
            co_await old->shutdown();
            // Its own coroutines may still be unwinding; let the event loop delete it.
            old.release()->deleteLater();
            if (!self)
                co_return;
        }
        auto pushHandler
            = [self](GatewayPush push) { return forwardPush(self, std::move(push), &GatewayNodeSession::handlePush); };
        auto disconnectHandler = [self](QString reason) -> QCoro::Task<void> {
            return [](QPointer<GatewayNodeSession> session, QString text) -> QCoro::Task<void> {
                if (session)
                    co_await session->onChannelDisconnected(std::move(text));
            }(self, std::move(reason));
        };
        m_channel = std::make_unique<GatewayChannelActor>(url, token, bootstrapToken, password, sessionBox,
            std::move(pushHandler), connectOptions, std::move(disconnectHandler), m_timings.channel);
        m_activeURL = url;
        m_activeToken = token;
        m_activeBootstrapToken = bootstrapToken;
        m_activePassword = password;
        m_activeConnectOptionsKey = key;
    }

    GatewayChannelActor *channel = m_channel.get();
    co_await channel->connect();
    if (!self)
        co_return;
    if (!m_snapshotReceived)
        co_await waitForSnapshot(m_timings.snapshotWaitMs);
    if (!self)
        co_return;
    if (!m_hasNotifiedConnected) {
        m_hasNotifiedConnected = true;
        if (auto callback = m_onConnected)
            co_await callback();
    }
}

QCoro::Task<void> GatewayNodeSession::onChannelDisconnected(QString reason)
{
    m_hasNotifiedConnected = false;
    m_snapshotReceived = false;
    drainSnapshotWaiters(false);
    if (auto callback = m_onDisconnected)
        co_await callback(std::move(reason));
}

QCoro::Task<void> GatewayNodeSession::disconnect()
{
    QPointer<GatewayNodeSession> self(this);
    if (m_channel) {
        std::unique_ptr<GatewayChannelActor> old = std::move(m_channel);
        co_await old->shutdown();
        old.release()->deleteLater();
        if (!self)
            co_return;
    }
    m_activeURL.reset();
    m_activeToken.reset();
    m_activeBootstrapToken.reset();
    m_activePassword.reset();
    m_activeConnectOptionsKey.reset();
    m_hasEverConnected = false;
    m_hasNotifiedConnected = false;
    m_snapshotReceived = false;
    drainSnapshotWaiters(false);
}

QCoro::Task<void> GatewayNodeSession::handlePush(GatewayPush push)
{
    if (const auto *hello = push.snapshot()) {
        std::optional<QString> raw = hello->canvashosturl;
        if (raw)
            raw = raw->trimmed();
        m_canvasHostUrl = canonicalizeCanvasHostUrl(raw, m_activeURL);
        if (m_hasEverConnected) {
            // The subscribers may have missed events while the connection was down.
            protocol::EventFrame gap;
            gap.type = QStringLiteral("event");
            gap.event = QStringLiteral("seqGap");
            broadcastServerEvent(gap);
        }
        m_hasEverConnected = true;
        m_snapshotReceived = true;
        drainSnapshotWaiters(true);
        if (!m_hasNotifiedConnected) {
            m_hasNotifiedConnected = true;
            if (auto callback = m_onConnected)
                co_await callback();
        }
    } else if (const auto *frame = push.event()) {
        co_await handleEvent(*frame);
    }
    // Sequence gaps reach subscribers only as the synthetic event after a reconnection.
}

QCoro::Task<void> GatewayNodeSession::handleEvent(protocol::EventFrame frame)
{
    QPointer<GatewayNodeSession> self(this);
    broadcastServerEvent(frame);
    if (frame.event != QLatin1String("node.invoke.request"))
        co_return;
    m_logger.info(QStringLiteral("node invoke request received"));
    if (!frame.payload)
        co_return;

    protocol::DecodingError error;
    std::optional<InvokePayload> payload = InvokePayload::fromJson(*frame.payload, &error);
    if (!payload && frame.payload->isString()) {
        // The gateway may send the request as JSON text.
        payload = protocol::decodeJson<InvokePayload>(frame.payload->asString().toUtf8());
    }
    if (!payload) {
        m_logger.error(
            QStringLiteral("node invoke decode failed"), { { QStringLiteral("error"), error.description() } });
        co_return;
    }
    m_logger.info(QStringLiteral("node invoke request decoded"),
        { { QStringLiteral("id"), payload->id }, { QStringLiteral("command"), payload->command },
            { QStringLiteral("timeoutMs"),
                payload->timeoutMs ? QString::number(*payload->timeoutMs) : QStringLiteral("none") } });
    OnInvoke onInvoke = m_onInvoke;
    if (!onInvoke)
        co_return;

    BridgeInvokeRequest request;
    request.id = payload->id;
    request.command = payload->command;
    request.paramsJSON = payload->paramsJSON;
    m_logger.info(QStringLiteral("node invoke executing"), { { QStringLiteral("id"), request.id } });
    BridgeInvokeResponse response = co_await invokeWithTimeout(request, payload->timeoutMs, std::move(onInvoke));
    if (!self)
        co_return;
    m_logger.info(QStringLiteral("node invoke completed"),
        { { QStringLiteral("id"), request.id }, { QStringLiteral("ok"), response.ok } });
    co_await sendInvokeResult(payload->id, payload->nodeId, std::move(response));
}

QCoro::Task<BridgeInvokeResponse> GatewayNodeSession::invokeWithTimeout(
    BridgeInvokeRequest request, std::optional<qint64> timeoutMs, OnInvoke onInvoke)
{
    const qint64 limitMs = timeoutMs ? std::max<qint64>(*timeoutMs, 0) : m_timings.defaultInvokeTimeoutMs;
    auto promise = AsyncPromise<BridgeInvokeResponse>::create();
    runDetached(
        runInvokeHandler(std::move(onInvoke), request, promise), QStringLiteral("Node session: handle an invoke"));

    // The wait ends as soon as the race is decided; the handler itself may run on, and what
    // it answers late is dropped.
    auto operation = [promise](CancellationToken token) -> QCoro::Task<BridgeInvokeResponse> {
        return [](std::shared_ptr<AsyncPromise<BridgeInvokeResponse>> result,
                   CancellationToken cancel) -> QCoro::Task<BridgeInvokeResponse> {
            QObject context;
            cancel.onCancelled(&context, [result] { result->reject(CancelledError()); });
            co_return co_await result->wait();
        }(promise, std::move(token));
    };
    auto onTimeout = [] { return InvokeTimedOut(); };
    BridgeInvokeResponse response;
    try {
        response = co_await AsyncTimeout::withTimeoutMs(limitMs, onTimeout, std::move(operation));
    } catch (const InvokeTimedOut &) {
        m_logger.info(QStringLiteral("node invoke timeout fired"), { { QStringLiteral("id"), request.id } });
        response = failureResponse(request.id, QStringLiteral("node invoke timed out"));
    }
    m_logger.info(QStringLiteral("node invoke race resolved"),
        { { QStringLiteral("id"), request.id }, { QStringLiteral("ok"), response.ok } });
    co_return response;
}

QCoro::Task<void> GatewayNodeSession::sendInvokeResult(QString id, QString nodeId, BridgeInvokeResponse response)
{
    if (!m_channel)
        co_return;
    m_logger.info(QStringLiteral("node invoke result sending"),
        { { QStringLiteral("id"), id }, { QStringLiteral("ok"), response.ok } });
    AnyCodable::Object params { { QStringLiteral("id"), id }, { QStringLiteral("nodeId"), nodeId },
        { QStringLiteral("ok"), response.ok } };
    if (response.payloadJSON)
        params[QStringLiteral("payloadJSON")] = *response.payloadJSON;
    if (response.error) {
        const AnyCodable encoded = response.error->toJson();
        const AnyCodable *code = encoded.find(QStringLiteral("code"));
        params[QStringLiteral("error")]
            = AnyCodable::Object { { QStringLiteral("code"), code ? *code : AnyCodable(QStringLiteral("UNAVAILABLE")) },
                  { QStringLiteral("message"), response.error->message } };
    }
    GatewayChannelActor *channel = m_channel.get();
    try {
        co_await channel->send(QStringLiteral("node.invoke.result"), params);
    } catch (...) {
        m_logger.error(QStringLiteral("node invoke result failed"),
            { { QStringLiteral("id"), id },
                { QStringLiteral("error"),
                    GatewayErrors::describe(std::current_exception(), QStringLiteral("unknown error")) } });
    }
}

void GatewayNodeSession::broadcastServerEvent(const protocol::EventFrame &frame)
{
    for (auto it = m_subscribers.begin(); it != m_subscribers.end();) {
        auto stream = it->second.lock();
        if (!stream || !stream->offer(frame))
            it = m_subscribers.erase(it);
        else
            ++it;
    }
}

std::shared_ptr<GatewayServerEventStream> GatewayNodeSession::subscribeServerEvents(int bufferingNewest)
{
    const QUuid id = QUuid::createUuid();
    QPointer<GatewayNodeSession> self(this);
    auto stream = std::make_shared<GatewayServerEventStream>(bufferingNewest, [self, id] {
        if (self)
            self->m_subscribers.erase(id);
    });
    m_subscribers[id] = stream;
    return stream;
}

QCoro::Task<bool> GatewayNodeSession::waitForSnapshot(int timeoutMs)
{
    auto waiter = AsyncPromise<bool>::create();
    m_snapshotWaiters.push_back(waiter);
    QTimer::singleShot(std::max(timeoutMs, 0), this, [this] {
        if (!m_snapshotReceived)
            drainSnapshotWaiters(false);
    });
    co_return co_await waiter->wait();
}

void GatewayNodeSession::drainSnapshotWaiters(bool value)
{
    const auto waiters = std::exchange(m_snapshotWaiters, {});
    for (const auto &waiter : waiters)
        waiter->resolve(value);
}

QCoro::Task<void> GatewayNodeSession::sendEvent(QString event, std::optional<QString> payloadJSON)
{
    if (!m_channel)
        co_return;
    AnyCodable::Object params { { QStringLiteral("event"), event },
        { QStringLiteral("payloadJSON"), payloadJSON ? AnyCodable(*payloadJSON) : AnyCodable() } };
    GatewayChannelActor *channel = m_channel.get();
    try {
        co_await channel->send(QStringLiteral("node.event"), params);
    } catch (...) {
        m_logger.error(QStringLiteral("node event failed"),
            { { QStringLiteral("error"),
                GatewayErrors::describe(std::current_exception(), QStringLiteral("unknown error")) } });
    }
}

std::optional<AnyCodable::Object> GatewayNodeSession::decodeParamsJSON(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    protocol::JsonError error;
    const auto parsed = protocol::Json::parse(text->toUtf8(), &error);
    if (!parsed)
        throw GatewayDecodingError(QStringLiteral("paramsJSON"), error.message);
    if (!parsed->isObject())
        return std::nullopt;
    return parsed->asObject();
}

QCoro::Task<QByteArray> GatewayNodeSession::request(
    QString method, std::optional<QString> paramsJSON, int timeoutSeconds)
{
    if (!m_channel)
        throw GatewayTransportError::gateway(11, QStringLiteral("not connected"));
    const auto params = decodeParamsJSON(paramsJSON);
    GatewayChannelActor *channel = m_channel.get();
    co_return co_await channel->request(method, params, double(timeoutSeconds) * 1000.0);
}

QCoro::Task<bool> GatewayNodeSession::refreshNodeCanvasCapability(int timeoutMs)
{
    QPointer<GatewayNodeSession> self(this);
    if (!m_channel)
        co_return false;
    const QString failed = QStringLiteral("node.canvas.capability.refresh failed");
    GatewayChannelActor *channel = m_channel.get();
    QByteArray bytes;
    try {
        bytes = co_await channel->request(
            QStringLiteral("node.canvas.capability.refresh"), AnyCodable::Object {}, double(std::max(timeoutMs, 1)));
    } catch (...) {
        if (self)
            m_logger.error(failed,
                { { QStringLiteral("error"),
                    GatewayErrors::describe(std::current_exception(), QStringLiteral("unknown error")) } });
        co_return false;
    }
    if (!self)
        co_return false;
    protocol::JsonError error;
    const auto parsed = protocol::Json::parse(bytes, &error);
    if (!parsed) {
        m_logger.error(failed, { { QStringLiteral("error"), error.message } });
        co_return false;
    }
    const AnyCodable *capability = parsed->isObject() ? parsed->find(QStringLiteral("canvasCapability")) : nullptr;
    if (!capability || !capability->isString()) {
        m_logger.error(QStringLiteral("node.canvas.capability.refresh missing canvasCapability"));
        co_return false;
    }
    const QString trimmed = capability->asString().trimmed();
    if (trimmed.isEmpty()) {
        m_logger.error(QStringLiteral("node.canvas.capability.refresh returned empty capability"));
        co_return false;
    }
    const QString current = m_canvasHostUrl.value_or(QString()).trimmed();
    if (current.isEmpty()) {
        m_logger.error(QStringLiteral("node.canvas.capability.refresh missing local canvasHostUrl"));
        co_return false;
    }
    const auto rewritten = replaceCanvasCapabilityInScopedHostUrl(current, trimmed);
    if (!rewritten) {
        m_logger.error(QStringLiteral("node.canvas.capability.refresh could not rewrite scoped canvas URL"));
        co_return false;
    }
    m_canvasHostUrl = rewritten;
    co_return true;
}

std::optional<QString> GatewayNodeSession::currentRemoteAddress() const
{
    if (!m_activeURL)
        return std::nullopt;
    const QUrl &url = *m_activeURL;
    const QString host = url.host();
    if (host.isEmpty())
        return url.toString();
    const int port = url.port(url.scheme() == QLatin1String("wss") ? 443 : 80);
    if (host.contains(QLatin1Char(':')))
        return QLatin1Char('[') + host + QStringLiteral("]:") + QString::number(port);
    return host + QLatin1Char(':') + QString::number(port);
}

} // namespace vantrel
