// The endpoint store's state machine: resolution per mode, the single-flight SSH tunnel start,
// subscriptions, and the tunnel and tailnet repairs the gateway connection asks for.

#include "Vantrel/Connection/GatewayEndpointStore.h"
#include "VantrelKit/Lifetime/SharedInstance.h"

#include "Vantrel/Config/VantrelConfigFile.h"
#include "Vantrel/Connection/ConnectionModeResolver.h"
#include "Vantrel/Connection/ConnectionModeSource.h"
#include "Vantrel/Connection/GatewayRemoteConfig.h"
#include "Vantrel/Connection/GatewayServiceCredentials.h"
#include "Vantrel/Connection/HostedGateway.h"
#include "Vantrel/Connection/RemoteTunnelManager.h"
#include "Vantrel/Connection/TailscaleNetwork.h"
#include "Vantrel/Platform/ProcessEnvironmentCache.h"
#include "Vantrel/Platform/UserDefaults.h"
#include "Vantrel/Support/AppDefaultsKeys.h"
#include "VantrelKit/Async/AsyncPromise.h"
#include "VantrelKit/Gateway/GatewayErrors.h"
#include "VantrelKit/Logging/Logger.h"

#include <QUuid>

#include "VantrelKit/Async/Detached.h"
#include <map>

namespace vantrel {

namespace {

const QString notConfigured = QStringLiteral("Gateway not configured");
const QString connectingCloud = QStringLiteral("Connecting to cloud gateway\u2026");
const QString connectingRemote = QStringLiteral("Connecting to remote gateway\u2026");
const QString directInvalidReason = QStringLiteral("gateway.remote.url missing or invalid for direct transport");
const QString directInvalid = QStringLiteral("gateway.remote.url missing or invalid");
const QString connectingError = QStringLiteral("Connecting\u2026");

GatewayTransportError endpointError(const QString &text)
{
    return GatewayTransportError(QStringLiteral("GatewayEndpoint"), 1, text);
}

GatewayTransportError remoteNotEnabled()
{
    return GatewayTransportError(QStringLiteral("RemoteTunnel"), 1, QStringLiteral("Remote mode is not enabled"));
}

QUrl makeUrl(const QString &scheme, const QString &host, int port)
{
    QUrl url;
    url.setScheme(scheme);
    url.setHost(host);
    url.setPort(port);
    return url;
}

QString urlForLog(const QUrl &url)
{
    return url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

} // namespace

struct GatewayEndpointStore::Impl
{
    struct RemoteEnsure
    {
        QUuid token;
        std::shared_ptr<AsyncPromise<quint16>> outcome;
    };

    Deps deps;
    Logger logger = Logger::make(QStringLiteral("gateway-endpoint"));
    GatewayEndpointState state = GatewayEndpointState::unavailable(ConnectionMode::unconfigured, notConfigured);
    std::map<QUuid, BufferedStream<GatewayEndpointState>::Feed> subscribers;
    std::optional<RemoteEnsure> remoteEnsure;
    // Set by the first resolution; the one queued at creation is skipped after it, since a
    // mode applied later must not be overridden by the mode the store was created in.
    bool resolved = false;
    QObject context; // scopes the queued work of this store

    void setState(const GatewayEndpointState &next)
    {
        if (next == state)
            return;
        state = next;
        for (const auto &[id, feed] : subscribers)
            feed.yield(state);
        const QString mode = rawValue(state.mode());
        switch (state.kind()) {
        case GatewayEndpointState::Kind::ready:
            logger.debug(QStringLiteral("resolved endpoint mode=") + mode + QStringLiteral(" url=")
                + urlForLog(state.config().url));
            break;
        case GatewayEndpointState::Kind::connecting:
            logger.debug(
                QStringLiteral("endpoint connecting mode=") + mode + QStringLiteral(" detail=") + state.text());
            break;
        case GatewayEndpointState::Kind::unavailable:
            logger.debug(
                QStringLiteral("endpoint unavailable mode=") + mode + QStringLiteral(" reason=") + state.text());
            break;
        }
    }

    void cancelRemoteEnsure()
    {
        if (remoteEnsure) {
            // The start's late port is dropped; its waiters end now with the cancellation.
            remoteEnsure->outcome->reject(CancelledError());
            remoteEnsure.reset();
        }
    }

    void kickRemoteEnsureIfNeeded(const QString &detail)
    {
        if (!remoteEnsure) {
            auto outcome = AsyncPromise<quint16>::create();
            remoteEnsure = RemoteEnsure { QUuid::createUuid(), outcome };
            // Runs outside the store on a copy of the function; dropping the task detaches it.
            auto start = [](std::function<QCoro::Task<quint16>()> ensure,
                             std::shared_ptr<AsyncPromise<quint16>> outcome) -> QCoro::Task<void> {
                try {
                    outcome->resolve(co_await ensure());
                } catch (...) {
                    outcome->reject(std::current_exception());
                }
            };
            runDetached(start(deps.ensureRemoteTunnel, outcome), QStringLiteral("Endpoint: ensure the remote tunnel"));
        }
        setState(GatewayEndpointState::connecting(ConnectionMode::remote, detail));
    }

    QCoro::Task<void> requireRemoteMode()
    {
        // Awaited before the test (docs/coroutines.md, rule 5).
        const ConnectionMode mode = co_await deps.mode();
        if (mode != ConnectionMode::remote)
            throw remoteNotEnabled();
    }

    // The direct transport's URL; nothing for SSH; throws for a bad direct URL.
    std::optional<QUrl> resolveDirectRemoteURL()
    {
        const Object root = deps.configRoot();
        if (GatewayRemoteConfig::resolveTransport(root) == RemoteTransport::ssh)
            return std::nullopt;
        if (const auto text = GatewayRemoteConfig::resolveUrlString(root))
            if (const auto url = GatewayRemoteConfig::normalizeGatewayUrl(*text))
                return url;
        throw endpointError(directInvalid);
    }

    QUrl tunnelUrl(quint16 port)
    {
        const QString scheme = GatewayEndpointStore::resolveGatewayScheme(deps.configRoot(), deps.environment());
        return makeUrl(scheme, QStringLiteral("127.0.0.1"), port);
    }

    QCoro::Task<GatewayEndpointConfig> ensureRemoteConfig(QString detail)
    {
        co_await requireRemoteMode();
        if (const auto direct = resolveDirectRemoteURL()) {
            GatewayEndpointConfig config { *direct, deps.token(), deps.password() };
            cancelRemoteEnsure();
            setState(GatewayEndpointState::ready(ConnectionMode::remote, config.url, config.token, config.password));
            co_return config;
        }
        kickRemoteEnsureIfNeeded(detail);
        if (!remoteEnsure)
            throw endpointError(connectingError);
        const RemoteEnsure start = *remoteEnsure;
        const auto clearIfCurrent = [this, &start] {
            if (remoteEnsure && remoteEnsure->token == start.token)
                remoteEnsure.reset();
        };
        std::exception_ptr failure;
        try {
            const quint16 port = co_await start.outcome->wait();
            const ConnectionMode mode = co_await deps.mode();
            if (mode != ConnectionMode::remote)
                throw remoteNotEnabled();
            clearIfCurrent();
            GatewayEndpointConfig config { tunnelUrl(port), deps.token(), deps.password() };
            setState(GatewayEndpointState::ready(ConnectionMode::remote, config.url, config.token, config.password));
            co_return config;
        } catch (const CancelledError &) {
            clearIfCurrent();
            throw;
        } catch (...) {
            failure = std::current_exception();
        }
        clearIfCurrent();
        const QString reason
            = QStringLiteral("Remote control tunnel failed (") + GatewayErrors::describe(failure) + QStringLiteral(")");
        setState(GatewayEndpointState::unavailable(ConnectionMode::remote, reason));
        logger.error(QStringLiteral("remote control tunnel ensure failed ") + reason);
        throw endpointError(reason);
    }

    QCoro::Task<void> setMode(ConnectionMode mode)
    {
        resolved = true;
        const auto token = deps.token();
        const auto password = deps.password();
        switch (mode) {
        case ConnectionMode::unconfigured:
            cancelRemoteEnsure();
            setState(GatewayEndpointState::unavailable(mode, notConfigured));
            co_return;
        case ConnectionMode::local: {
            cancelRemoteEnsure();
            const int port = deps.localPort();
            const QString host = co_await deps.localHost();
            const QString scheme = GatewayEndpointStore::resolveGatewayScheme(deps.configRoot(), deps.environment());
            // Plain ws to a host beyond this machine and the tailnet would carry the token in
            // clear: refuse that endpoint instead of publishing it.
            if (const auto refusal = GatewayEndpointStore::insecureEndpointRefusal(scheme, host)) {
                setState(GatewayEndpointState::unavailable(mode, *refusal));
                co_return;
            }
            setState(GatewayEndpointState::ready(mode, makeUrl(scheme, host, port), token, password));
            co_return;
        }
        case ConnectionMode::cloud: {
            cancelRemoteEnsure();
            const GatewayEndpointConfig hosted = deps.hostedEndpoint();
            setState(GatewayEndpointState::ready(mode, hosted.url, hosted.token, std::nullopt));
            co_return;
        }
        case ConnectionMode::remote:
            break;
        }
        const Object root = deps.configRoot();
        if (GatewayRemoteConfig::resolveTransport(root) == RemoteTransport::direct) {
            std::optional<QUrl> url;
            if (const auto text = GatewayRemoteConfig::resolveUrlString(root))
                url = GatewayRemoteConfig::normalizeGatewayUrl(*text);
            cancelRemoteEnsure();
            if (url)
                setState(GatewayEndpointState::ready(mode, *url, token, password));
            else
                setState(GatewayEndpointState::unavailable(mode, directInvalidReason));
            co_return;
        }
        if (const auto port = co_await deps.remotePortIfRunning()) {
            cancelRemoteEnsure();
            setState(GatewayEndpointState::ready(mode, tunnelUrl(*port), token, password));
            co_return;
        }
        setState(GatewayEndpointState::connecting(mode, connectingRemote));
        kickRemoteEnsureIfNeeded(connectingRemote);
    }
};

GatewayEndpointStore::GatewayEndpointStore(Deps deps)
    : m_impl(std::make_shared<Impl>())
{
    m_impl->deps = std::move(deps);
    const ConnectionMode mode = m_impl->deps.initialMode ? m_impl->deps.initialMode() : ConnectionMode::unconfigured;
    const auto token = m_impl->deps.token();
    const auto password = m_impl->deps.password();
    switch (mode) {
    case ConnectionMode::unconfigured:
        m_impl->state = GatewayEndpointState::unavailable(mode, notConfigured);
        break;
    case ConnectionMode::local: {
        const Object root = m_impl->deps.configRoot();
        const auto env = m_impl->deps.environment();
        const QString scheme = resolveGatewayScheme(root, env);
        // No tailnet address yet: a tailnet bind starts out on 127.0.0.1 until the first setMode.
        const QString host = resolveLocalGatewayHost(
            resolveGatewayBindMode(root, env), resolveGatewayCustomBindHost(root), std::nullopt);
        m_impl->state
            = GatewayEndpointState::ready(mode, makeUrl(scheme, host, m_impl->deps.localPort()), token, password);
        break;
    }
    case ConnectionMode::cloud:
    case ConnectionMode::remote: {
        m_impl->state = GatewayEndpointState::connecting(
            mode, mode == ConnectionMode::cloud ? connectingCloud : connectingRemote);
        std::weak_ptr<Impl> weak = m_impl;
        QTimer::singleShot(0, &m_impl->context, [weak, mode] {
            if (const auto impl = weak.lock(); impl && !impl->resolved)
                runDetached(impl->setMode(mode), QStringLiteral("Endpoint: set the connection mode"));
        });
        break;
    }
    }
}

GatewayEndpointStore::~GatewayEndpointStore()
{
    m_impl->cancelRemoteEnsure();
}

GatewayEndpointStore &GatewayEndpointStore::shared()
{
    return SharedInstance<GatewayEndpointStore>::get();
}

const GatewayEndpointState &GatewayEndpointStore::state() const
{
    return m_impl->state;
}

BufferedStream<GatewayEndpointState> GatewayEndpointStore::subscribe(std::size_t n)
{
    const QUuid id = QUuid::createUuid();
    std::weak_ptr<Impl> weak = m_impl;
    auto [stream, feed] = BufferedStream<GatewayEndpointState>::make(n, [weak, id] {
        if (const auto impl = weak.lock())
            impl->subscribers.erase(id);
    });
    feed.yield(m_impl->state);
    m_impl->subscribers.emplace(id, feed);
    return std::move(stream);
}

QCoro::Task<void> GatewayEndpointStore::refresh()
{
    auto impl = m_impl;
    const ConnectionMode mode = co_await impl->deps.mode();
    co_await impl->setMode(mode);
}

QCoro::Task<void> GatewayEndpointStore::setMode(ConnectionMode mode)
{
    auto impl = m_impl;
    co_await impl->setMode(mode);
}

QCoro::Task<GatewayEndpointConfig> GatewayEndpointStore::requireConfig()
{
    auto impl = m_impl;
    const ConnectionMode mode = co_await impl->deps.mode();
    co_await impl->setMode(mode);
    const GatewayEndpointState state = impl->state;
    switch (state.kind()) {
    case GatewayEndpointState::Kind::ready:
        co_return state.config();
    case GatewayEndpointState::Kind::connecting:
        if (state.mode() == ConnectionMode::remote)
            co_return co_await impl->ensureRemoteConfig(connectingRemote);
        throw endpointError(connectingError);
    case GatewayEndpointState::Kind::unavailable:
        if (state.mode() == ConnectionMode::remote) {
            impl->logger.info(
                QStringLiteral("endpoint unavailable; ensuring remote control tunnel reason=") + state.text());
            co_return co_await impl->ensureRemoteConfig(connectingRemote);
        }
        throw endpointError(state.text());
    }
    throw endpointError(connectingError);
}

QCoro::Task<quint16> GatewayEndpointStore::ensureRemoteControlTunnel()
{
    auto impl = m_impl;
    co_await impl->requireRemoteMode();
    if (const auto direct = impl->resolveDirectRemoteURL()) {
        const auto port = GatewayRemoteConfig::defaultPort(*direct);
        if (port && *port > 0 && *port <= 65535) {
            impl->logger.info(QStringLiteral("remote transport direct; skipping SSH tunnel"));
            co_return quint16(*port);
        }
        throw endpointError(QStringLiteral("Invalid gateway.remote.url port"));
    }
    const GatewayEndpointConfig config = co_await impl->ensureRemoteConfig(connectingRemote);
    const int port = config.url.port();
    if (port <= 0 || port > 65535)
        throw endpointError(QStringLiteral("Missing tunnel port"));
    co_return quint16(port);
}

QCoro::Task<std::optional<GatewayEndpointConfig>> GatewayEndpointStore::maybeFallbackToTailnet(QUrl from)
{
    auto impl = m_impl;
    const ConnectionMode mode = co_await impl->deps.mode();
    if (mode != ConnectionMode::local)
        co_return std::nullopt;
    const Object root = impl->deps.configRoot();
    const auto env = impl->deps.environment();
    if (resolveGatewayBindMode(root, env) != QStringLiteral("tailnet"))
        co_return std::nullopt;
    const QString host = from.host().toLower();
    if (host != QLatin1String("127.0.0.1") && host != QLatin1String("localhost"))
        co_return std::nullopt;
    const auto address = impl->deps.tailnetAddress ? impl->deps.tailnetAddress() : std::nullopt;
    if (!address || address->isEmpty())
        co_return std::nullopt;
    GatewayEndpointConfig config { makeUrl(resolveGatewayScheme(root, env), *address, impl->deps.localPort()),
        impl->deps.token(), impl->deps.password() };
    impl->logger.info(QStringLiteral("auto bind fallback to tailnet host=") + *address);
    impl->setState(GatewayEndpointState::ready(ConnectionMode::local, config.url, config.token, config.password));
    co_return config;
}

GatewayEndpointStore::Deps GatewayEndpointStore::Deps::live()
{
    Deps deps;
    deps.mode = []() -> QCoro::Task<ConnectionMode> { co_return ConnectionModeSource::shared().connectionMode(); };
    const auto isRemote = [](const Object &root) {
        return ConnectionModeResolver::resolve(root, *UserDefaults::standard()).mode == ConnectionMode::remote;
    };
    deps.token = [isRemote] {
        const auto shared = VantrelConfigFile::loadShared();
        const Object &root = *shared;
        return resolveGatewayToken(
            isRemote(root), root, ProcessEnvironmentCache::current(), GatewayServiceUnit::readCredentials());
    };
    deps.password = [isRemote] {
        const auto shared = VantrelConfigFile::loadShared();
        const Object &root = *shared;
        return resolveGatewayPassword(
            isRemote(root), root, ProcessEnvironmentCache::current(), GatewayServiceUnit::readCredentials());
    };
    deps.localPort = [] {
        return localGatewayPort(
            *VantrelConfigFile::loadShared(), ProcessEnvironmentCache::current(), *UserDefaults::standard());
    };
    deps.localHost = []() -> QCoro::Task<QString> {
        const auto shared = VantrelConfigFile::loadShared();
        const Object &root = *shared;
        const auto env = ProcessEnvironmentCache::current();
        co_return resolveLocalGatewayHost(resolveGatewayBindMode(root, env), resolveGatewayCustomBindHost(root),
            TailscaleNetwork::currentTailnetIPv4());
    };
    deps.remotePortIfRunning = []() { return RemoteTunnelManager::shared().controlTunnelPortIfRunning(); };
    deps.ensureRemoteTunnel = []() { return RemoteTunnelManager::shared().ensureControlTunnel(); };
    deps.configRoot = [] { return VantrelConfigFile::loadDict(); };
    deps.environment = [] { return ProcessEnvironmentCache::current(); };
    deps.tailnetAddress = [] { return TailscaleNetwork::currentTailnetIPv4(); };
    deps.initialMode = [] {
        const auto defaults = UserDefaults::standard();
        if (const auto raw = defaults->string(AppDefaultsKeys::connectionMode))
            return connectionModeFromRaw(*raw).value_or(ConnectionMode::local);
        return defaults->boolValue(AppDefaultsKeys::onboardingSeen) ? ConnectionMode::local
                                                                    : ConnectionMode::unconfigured;
    };
    deps.hostedEndpoint = [] {
        const auto defaults = UserDefaults::standard();
        return GatewayEndpointConfig { QUrl(HostedGateway::endpoint(*defaults)), HostedGateway::token(*defaults),
            std::nullopt };
    };
    return deps;
}

} // namespace vantrel
