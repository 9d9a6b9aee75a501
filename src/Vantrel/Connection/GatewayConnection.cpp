// The request road of the gateway connection: configuration, retries and repairs, the push
// fan-out and the answers from the last hello.

#include "Vantrel/Connection/GatewayConnection.h"
#include "VantrelKit/Async/Detached.h"
#include "VantrelKit/Lifetime/SharedInstance.h"

#include "Vantrel/Connection/ConnectionModeSource.h"
#include "Vantrel/Connection/GatewayEndpointStore.h"
#include "Vantrel/Connection/HistoryRefreshPolicy.h"
#include "Vantrel/Connection/LocalGatewayControl.h"
#include "Vantrel/Connection/RemoteTunnelManager.h"
#include "Vantrel/Connection/UrlLoadingError.h"
#include "VantrelKit/Async/AsyncRace.h"
#include "VantrelKit/Gateway/GatewayChannelActor.h"
#include "VantrelProtocol/Json.h"

#include <QPointer>
#include <QTimer>

namespace vantrel {

namespace {

GatewayTransportError notConfigured()
{
    return GatewayTransportError::gateway(0, QStringLiteral("gateway not configured"));
}

bool isGatewayReported(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const GatewayResponseError &) {
        return true;
    } catch (const GatewayDecodingError &) {
        return true;
    } catch (...) {
        return false;
    }
}

QCoro::Task<void> finished()
{
    co_return;
}

std::optional<QString> trimmedNonEmpty(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

} // namespace

GatewayConnection::Environment GatewayConnection::Environment::live()
{
    Environment env;
    env.connectionMode = [] { return ConnectionModeSource::shared().connectionMode(); };
    env.isPaused = [] { return ConnectionModeSource::shared().isPaused(); };
    env.requestLocalGateway = [] { LocalGatewayControl::shared().setActive(true); };
    env.stopRemoteTunnels = [] { return RemoteTunnelManager::shared().stopAll(); };
    env.ensureRemoteControlTunnel = [] { return GatewayEndpointStore::shared().ensureRemoteControlTunnel(); };
    env.fallbackToTailnet = [](QUrl url) { return GatewayEndpointStore::shared().maybeFallbackToTailnet(url); };
    env.account = [] { return ChatSenderAccount {}; };
    return env;
}

GatewayConnection::GatewayConnection(
    ConfigProvider provider, std::optional<WebSocketSessionBox> session, Environment environment, QObject *parent)
    : QObject(parent)
    , m_provider(std::move(provider))
    , m_session(std::move(session))
    , m_env(std::move(environment))
{
}

GatewayConnection::~GatewayConnection()
{
    // Requests under way hold the channel and would outlive the connection, waiting on it:
    // shutting it down fails them now (the shutdown finishes without suspending).
    if (const Channel channel = std::exchange(m_client, {}))
        runDetached(channel->shutdown(), QStringLiteral("Gateway connection: shut down the old channel"));
    // Shutting down keeps subscriptions for the next channel; a connection that goes away
    // ends them, so a reader waiting without a token is not left waiting forever.
    const auto subscribers = std::move(m_subscribers);
    for (const auto &[id, feed] : subscribers)
        feed.finish();
}

GatewayConnection &GatewayConnection::shared()
{
    return SharedInstance<GatewayConnection>::get();
}

// Takes a reference, copied before the first suspension (docs/coroutines.md, rule 3).
QCoro::Task<void> GatewayConnection::configure(const GatewayEndpointConfig &endpointRef)
{
    const GatewayEndpointConfig endpoint = endpointRef;
    if (m_client && m_configured == endpoint)
        co_return;
    Channel old = std::move(m_client);
    m_lastSnapshot.reset();
    QPointer<GatewayConnection> self(this);
    auto holder = std::make_shared<const GatewayChannelActor *>(nullptr);
    GatewayChannelActor::PushHandler onPush = [self, holder](GatewayPush push) {
        if (self)
            self->broadcast(push, *holder);
        return finished();
    };
    // Deleted from the event loop: a channel may still be inside one of its own coroutines.
    m_client = Channel(new GatewayChannelActor(endpoint.url, endpoint.token, std::nullopt, endpoint.password, m_session,
                           std::move(onPush), std::nullopt, {}, m_env.channelTimings),
        [](GatewayChannelActor *channel) { channel->deleteLater(); });
    *holder = m_client.get();
    m_configured = endpoint;
    // Installed before the old channel is shut down, so concurrent requests agree on one
    // channel; the old one's waiters fail with its shutdown error.
    if (old)
        co_await old->shutdown();
}

QCoro::Task<QByteArray> GatewayConnection::sendOn(
    Channel channel, QString method, std::optional<Object> params, std::optional<double> timeoutMs)
{
    co_return co_await channel->request(method, std::move(params), timeoutMs);
}

QCoro::Task<void> GatewayConnection::backoffWait(std::size_t index, std::optional<CancellationToken> cancel)
{
    const auto delay = index < m_env.backoff.size() ? m_env.backoff[index] : std::chrono::milliseconds(0);
    const CancellationToken token = cancel.value_or(CancellationToken());
    // Awaited before the test (docs/coroutines.md, rule 5).
    const bool slept = co_await AsyncRace::sleep(delay, token);
    if (!slept)
        throw CancelledError();
}

QCoro::Task<QByteArray> GatewayConnection::attempts(QString method, std::optional<Object> params,
    std::optional<double> timeoutMs, bool askProvider, std::optional<CancellationToken> cancel)
{
    // A waiter whose connection went away meanwhile (its channel failed it on the way out)
    // ends with what it has and touches nothing of the connection.
    QPointer<GatewayConnection> guard(this);
    std::exception_ptr last;
    const std::size_t count = m_env.backoff.size();
    for (std::size_t n = 0; n < count; ++n) {
        co_await backoffWait(n, cancel);
        if (!guard)
            throw CancelledError();
        try {
            if (askProvider) {
                const GatewayEndpointConfig next = co_await m_provider();
                if (!guard)
                    throw CancelledError();
                co_await configure(next);
            }
            Channel channel = m_client;
            if (!channel)
                throw notConfigured();
            co_return co_await sendOn(channel, method, params, timeoutMs);
        } catch (...) {
            last = std::current_exception();
        }
        if (!guard || isCancellation(last))
            std::rethrow_exception(last);
    }
    if (!last)
        last = std::make_exception_ptr(notConfigured());
    std::rethrow_exception(last);
}

QCoro::Task<QByteArray> GatewayConnection::request(QString method, std::optional<Object> params,
    std::optional<double> timeoutMs, std::optional<CancellationToken> cancel)
{
    QPointer<GatewayConnection> guard(this);
    const GatewayEndpointConfig endpoint = co_await m_provider();
    if (!guard)
        throw CancelledError();
    co_await configure(endpoint);
    Channel channel = m_client;
    if (!channel)
        throw notConfigured();

    std::exception_ptr error;
    try {
        co_return co_await sendOn(channel, method, params, timeoutMs);
    } catch (...) {
        error = std::current_exception();
    }
    // A connection shut down (not given a new channel) failed this request on purpose: nothing
    // is repaired, so stopping never starts the gateway again.
    if (isGatewayReported(error) || !guard || !m_client)
        std::rethrow_exception(error);

    switch (m_env.connectionMode()) {
    case ConnectionMode::unconfigured:
        std::rethrow_exception(error);
    case ConnectionMode::cloud:
    case ConnectionMode::remote: {
        if (!UrlLoadingError::isUrlLoadingError(error))
            std::rethrow_exception(error);
        // A refusal alone does not mean the tunnel is dead (its ssh may still be logging in,
        // or the gateway behind it may be down): the tunnel's owner replaces it only when it
        // knows it is dead.
        m_logger.warning(QStringLiteral("request ") + method + QStringLiteral(" failed in remote mode (")
            + GatewayErrors::describe(error, QStringLiteral("no reason given"))
            + QStringLiteral("); checking the remote tunnel"));
        try {
            co_await m_env.ensureRemoteControlTunnel();
        } catch (...) {
            // The attempts below report what still fails.
        }
        if (!guard)
            std::rethrow_exception(error);
        co_return co_await attempts(method, params, timeoutMs, true, cancel);
    }
    case ConnectionMode::local:
        break;
    }

    // Local repair. A paused app keeps the local gateway as the user left it.
    if (!requestLocalGatewayUnlessPaused())
        std::rethrow_exception(error);
    // Each retry resolves the endpoint again, so it uses the channel in place now rather than
    // one a concurrent request has already replaced.
    std::exception_ptr retryError;
    try {
        co_return co_await attempts(method, params, timeoutMs, true, cancel);
    } catch (...) {
        retryError = std::current_exception();
    }
    if (!guard || !UrlLoadingError::isUrlLoadingError(retryError))
        std::rethrow_exception(retryError);
    const auto fallback = co_await m_env.fallbackToTailnet(endpoint.url);
    if (!fallback || !guard)
        std::rethrow_exception(retryError);
    co_await configure(*fallback);
    co_return co_await attempts(method, params, timeoutMs, false, cancel);
}

bool GatewayConnection::requestLocalGatewayUnlessPaused()
{
    if (m_env.isPaused && m_env.isPaused())
        return false;
    if (m_env.requestLocalGateway)
        m_env.requestLocalGateway();
    return true;
}

QCoro::Task<QByteArray> GatewayConnection::requestRaw(
    Method method, std::optional<Object> params, std::optional<double> timeoutMs)
{
    co_return co_await request(rawValue(method), std::move(params), timeoutMs);
}

QCoro::Task<void> GatewayConnection::requestVoid(
    Method method, std::optional<Object> params, std::optional<double> timeoutMs)
{
    co_await request(rawValue(method), std::move(params), timeoutMs);
}

QCoro::Task<protocol::AnyCodable> GatewayConnection::requestValue(
    QString method, std::optional<Object> params, int timeoutMs)
{
    QByteArray data;
    try {
        data = co_await request(method, std::move(params), std::optional<double>(timeoutMs));
    } catch (const GatewayResponseError &e) {
        throw ConfigStoreError(
            ConfigStoreError::Kind::refused, e.errorMessage(), e.code(), protocol::AnyCodable(e.details()));
    } catch (const GatewayDecodingError &e) {
        throw ConfigStoreError(ConfigStoreError::Kind::invalidResponse, e.message());
    } catch (...) {
        throw ConfigStoreError(ConfigStoreError::Kind::unreachable, GatewayErrors::describe(std::current_exception()));
    }
    if (data.isEmpty())
        co_return protocol::AnyCodable();
    const auto value = protocol::Json::parse(data);
    if (!value)
        throw ConfigStoreError(
            ConfigStoreError::Kind::invalidResponse, QStringLiteral("%1 answered with invalid JSON").arg(method));
    co_return *value;
}

QCoro::Task<void> GatewayConnection::refresh()
{
    const GatewayEndpointConfig next = co_await m_provider();
    co_await configure(next);
}

std::optional<GatewayAuthSource> GatewayConnection::authSource() const
{
    if (!m_client)
        return std::nullopt;
    return m_client->authSource();
}

QCoro::Task<void> GatewayConnection::shutdown()
{
    Channel old = std::move(m_client);
    m_configured.reset();
    m_lastSnapshot.reset();
    if (old)
        co_await old->shutdown();
}

std::optional<QUrl> GatewayConnection::configuredURL() const
{
    if (!m_configured)
        return std::nullopt;
    return m_configured->url;
}

// ---- pushes ----

BufferedStream<GatewayPush> GatewayConnection::subscribe(std::size_t bufferingNewest)
{
    const QUuid id = QUuid::createUuid();
    QPointer<GatewayConnection> self(this);
    auto [stream, feed] = BufferedStream<GatewayPush>::make(bufferingNewest, [self, id] {
        if (self)
            self->m_subscribers.erase(id);
    });
    if (m_lastSnapshot)
        feed.yield(GatewayPush::snapshot(*m_lastSnapshot));
    m_subscribers.emplace(id, feed);
    return std::move(stream);
}

void GatewayConnection::endSubscriptions()
{
    const auto subscribers = std::move(m_subscribers);
    m_subscribers.clear();
    for (const auto &[id, feed] : subscribers)
        feed.finish();
}

void GatewayConnection::broadcast(const GatewayPush &push, const GatewayChannelActor *from)
{
    // A replaced channel may still deliver while it shuts down; its pushes are stale.
    if (!m_client || from != m_client.get())
        return;
    const bool historyChanged = HistoryRefreshPolicy::shouldRefresh(push);
    if (const auto *hello = push.snapshot()) {
        m_lastSnapshot = *hello;
        if (const auto key = cachedMainSessionKey())
            QTimer::singleShot(0, this, [this, key = *key] { Q_EMIT mainSessionKeyChanged(key); });
    }
    if (historyChanged)
        QTimer::singleShot(0, this, [this] { Q_EMIT historyDidChange(); });
    for (const auto &[id, feed] : m_subscribers)
        feed.yield(push);
}

// ---- answers from the last hello ----

QString GatewayConnection::sessionDefaultString(const QString &key) const
{
    if (!m_lastSnapshot || !m_lastSnapshot->snapshot.sessiondefaults)
        return QString();
    const auto &defaults = *m_lastSnapshot->snapshot.sessiondefaults;
    const auto it = defaults.find(key);
    if (it == defaults.end() || !it->second.isString())
        return QString();
    return it->second.asString().trimmed();
}

std::optional<QString> GatewayConnection::canvasHostUrl() const
{
    if (!m_lastSnapshot)
        return std::nullopt;
    return trimmedNonEmpty(m_lastSnapshot->canvashosturl);
}

std::optional<QString> GatewayConnection::cachedMainSessionKey() const
{
    const QString key = sessionDefaultString(QStringLiteral("mainSessionKey"));
    if (key.isEmpty())
        return std::nullopt;
    return key;
}

std::optional<QString> GatewayConnection::cachedGatewayVersion() const
{
    if (!m_lastSnapshot)
        return std::nullopt;
    const auto it = m_lastSnapshot->server.find(QStringLiteral("version"));
    if (it == m_lastSnapshot->server.end() || !it->second.isString())
        return std::nullopt;
    return trimmedNonEmpty(it->second.asString());
}

bool GatewayConnection::isConnectedToRemoteGateway() const
{
    return m_client && m_env.connectionMode && m_env.connectionMode() == ConnectionMode::remote;
}

GatewayConnection::SnapshotPaths GatewayConnection::snapshotPaths() const
{
    if (!m_lastSnapshot)
        return {};
    return { trimmedNonEmpty(m_lastSnapshot->snapshot.configpath), trimmedNonEmpty(m_lastSnapshot->snapshot.statedir) };
}

QString GatewayConnection::canonicalizeSessionKey(const QString &key) const
{
    const QString t = key.trimmed();
    if (t.isEmpty() || !m_lastSnapshot || !m_lastSnapshot->snapshot.sessiondefaults)
        return t;
    const QString m = sessionDefaultString(QStringLiteral("mainSessionKey"));
    if (m.isEmpty())
        return t;
    const QString k = sessionDefaultString(QStringLiteral("mainKey"));
    const QString a = sessionDefaultString(QStringLiteral("defaultAgentId"));
    if (t == QLatin1String("main") || (!k.isEmpty() && t == k) || t == m)
        return m;
    if (a.isEmpty())
        return t;
    if (t == QStringLiteral("agent:") + a + QStringLiteral(":main"))
        return m;
    if (k.isEmpty())
        return t;
    if (t == QStringLiteral("agent:") + a + QStringLiteral(":") + k)
        return m;
    return t;
}

} // namespace vantrel
