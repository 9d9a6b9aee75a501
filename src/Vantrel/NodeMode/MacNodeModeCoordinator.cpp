#include "Vantrel/NodeMode/MacNodeModeCoordinator.h"

#include "Vantrel/Config/VantrelConfigFile.h"
#include "Vantrel/Connection/GatewayConnection.h"
#include "Vantrel/Connection/GatewayDiscoveryPreferences.h"
#include "Vantrel/Connection/GatewayEndpointStore.h"
#include "Vantrel/Connection/HostedGateway.h"
#include "Vantrel/NodeMode/CameraCaptureService.h"
#include "Vantrel/NodeMode/MacNodeBrowserProxy.h"
#include "Vantrel/NodeMode/MacNodeLocationService.h"
#include "Vantrel/NodeMode/ScreenRecordService.h"
#include "Vantrel/Permissions/PermissionManager.h"
#include "Vantrel/Platform/UserDefaults.h"
#include "Vantrel/State/AppState.h"
#include "Vantrel/Support/AppDefaultsKeys.h"
#include "VantrelKit/Async/AsyncRace.h"
#include "VantrelKit/Async/Detached.h"
#include "VantrelKit/Gateway/GatewayDebugLog.h"
#include "VantrelKit/Gateway/GatewayErrors.h"
#include "VantrelKit/Gateway/GatewayTLSPinningSession.h"
#include "VantrelKit/Identity/InstanceIdentity.h"
#include "VantrelKit/Lifetime/SharedInstance.h"

#include <QPointer>

namespace vantrel {

namespace {

const char *flag(bool value)
{
    return value ? "true" : "false";
}

// The location service is made on the first "location.get", so that no positioning source
// is opened while nobody asks; authorisation is the permissions' location backend.
MacNodeRuntime::Handler liveLocationHandler()
{
    auto service = std::make_shared<std::unique_ptr<MacNodeLocationService>>();
    return [service](BridgeInvokeRequest request) -> QCoro::Task<BridgeInvokeResponse> {
        if (!*service)
            *service = std::make_unique<MacNodeLocationService>(QtLocationProvider::makeDefault());
        MacNodeLocationService::HandlerDependencies deps;
        deps.authorized = []() -> QCoro::Task<bool> {
            PermissionManager *manager = SharedInstance<PermissionManager>::current();
            std::shared_ptr<PermissionBackend> backend
                = manager ? manager->dependencies().backends.get(Capability::location) : nullptr;
            if (!backend)
                co_return false;
            const bool granted = co_await backend->granted();
            co_return granted;
        };
        const MacNodeRuntime::Handler handler = MacNodeLocationService::handler(service->get(), std::move(deps));
        BridgeInvokeResponse response = co_await handler(std::move(request));
        co_return response;
    };
}

} // namespace

MacNodeModeCoordinator::Dependencies MacNodeModeCoordinator::Dependencies::live()
{
    Dependencies deps;
    deps.requireConfig = [] { return GatewayEndpointStore::shared().requireConfig(); };
    deps.isPaused = [] {
        const AppState *state = SharedInstance<AppState>::current();
        return state && state->isPaused();
    };
    deps.browserControlEnabled = [] { return VantrelConfigFile::browserControlEnabled(true); };
    deps.permissions = []() -> QCoro::Task<PermissionStatusMap> {
        PermissionManager *manager = SharedInstance<PermissionManager>::current();
        if (!manager)
            co_return PermissionStatusMap {};
        const QList<Capability> all(CapabilityList::allCases.begin(), CapabilityList::allCases.end());
        // The answers the backends keep need no question.
        const std::optional<PermissionStatusMap> known = manager->knownStatus(all);
        if (known) {
            const PermissionStatusMap kept = *known;
            co_return kept;
        }
        PermissionStatusMap status = co_await manager->status(all);
        co_return status;
    };
    deps.passInputs = [sources = NodePassInputs::Sources::live()] { return NodePassInputs::read(sources); };
    deps.mainSessionKey = []() -> QCoro::Task<QString> {
        GatewayConnection *connection = SharedInstance<GatewayConnection>::current();
        if (!connection)
            co_return QString::fromLatin1(MacNodeRuntime::defaultMainSessionKey);
        const QString key = co_await connection->mainSessionKey(15000);
        co_return key;
    };
    deps.tlsParams = [](QUrl url) { return GatewayTLSPinningSession::pinnedParams(std::move(url)); };
    deps.hostedGatewayHost = [] { return QUrl(HostedGateway::endpoint(*UserDefaults::standard())).host(); };
    deps.setPreferredStableID = [](const std::optional<QString> &stableID) {
        GatewayDiscoveryPreferences::setPreferredStableID(*UserDefaults::standard(), stableID);
    };
    deps.displayName = InstanceIdentity::displayName();
    deps.runtime.handleBrowserProxyInvoke
        = MacNodeBrowserProxy::handler(std::make_shared<MacNodeBrowserProxy>(MacNodeBrowserProxy::live()),
            [] { return VantrelConfigFile::browserControlEnabled(true); });
    deps.runtime.handleLocationInvoke = liveLocationHandler();
    deps.runtime.handleScreenRecordInvoke
        = ScreenRecordService::handler(std::make_shared<ScreenRecordService>(ScreenRecordService::live()));
    deps.runtime.handleCameraInvoke = CameraCaptureService::handler(
        std::make_shared<CameraCaptureService>(std::make_shared<QtCameraBackend>()), nullptr);
    return deps;
}

MacNodeModeCoordinator::MacNodeModeCoordinator(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
    , m_defaults(m_deps.defaults ? m_deps.defaults : UserDefaults::standard())
    , m_logger(Logger::make(QStringLiteral("mac-node")))
    // One runtime and one session for the coordinator's life.
    , m_runtime(std::make_unique<MacNodeRuntime>(m_deps.runtime))
    , m_session(std::make_unique<GatewayNodeSession>(m_deps.sessionTimings))
{
    if (!m_deps.sleep)
        m_deps.sleep = [](std::chrono::milliseconds duration, CancellationToken token) -> QCoro::Task<void> {
            // The pass "about once a second" ends its wait on a whole second, where the tray
            // icon's idle motions start too: an idle app wakes once for both.
            co_await AsyncRace::sleep(duration, std::move(token),
                duration >= std::chrono::seconds(1) ? Qt::VeryCoarseTimer : Qt::PreciseTimer);
        };
    if (m_deps.displayName.trimmed().isEmpty())
        m_deps.displayName = InstanceIdentity::displayName();
}

MacNodeModeCoordinator::~MacNodeModeCoordinator()
{
    m_cancel.cancel();
}

MacNodeModeCoordinator *MacNodeModeCoordinator::shared()
{
    return SharedInstance<MacNodeModeCoordinator>::current();
}

void MacNodeModeCoordinator::start()
{
    if (m_running)
        return;
    m_running = true;
    m_cancel = CancellationToken();
    m_loopEnded = AsyncPromise<bool>::create();
    runDetached(run(m_cancel), QStringLiteral("Node mode: run"));
}

QCoro::Task<void> MacNodeModeCoordinator::stop()
{
    QPointer<MacNodeModeCoordinator> self(this);
    if (m_running) {
        m_cancel.cancel();
        // The pass under way finishes first (its waits end at once), so it cannot reconnect
        // after the disconnect below.
        if (auto ended = m_loopEnded)
            co_await ended->wait();
    }
    if (!self)
        co_return;
    co_await disconnectSession();
}

void MacNodeModeCoordinator::setPreferredGatewayStableID(const std::optional<QString> &stableID)
{
    if (m_deps.setPreferredStableID)
        m_deps.setPreferredStableID(stableID);
    // The next pass connects to whatever endpoint the store then gives.
    runDetached(disconnectSession(), QStringLiteral("Node mode: disconnect the session"));
}

QCoro::Task<void> MacNodeModeCoordinator::disconnectSession()
{
    // The session reports no loss for a disconnect it was asked for, so the sender goes here,
    // before the connection does (the next connection installs it again).
    m_runtime->setEventSender({});
    forgetConnectedInputs();
    co_await m_session->disconnect();
}

bool MacNodeModeCoordinator::unchangedSinceConnected(const std::optional<NodePassInputs> &inputs) const
{
    const GatewayChannelActor *channel = m_session->channel();
    return inputs && m_connectedInputs && *inputs == *m_connectedInputs && channel && channel->isConnected();
}

void MacNodeModeCoordinator::forgetConnectedInputs()
{
    m_connectedInputs.reset();
    ++m_connectionEpoch;
}

bool MacNodeModeCoordinator::cameraEnabled() const
{
    return m_defaults->storedBool(AppDefaultsKeys::cameraEnabled).value_or(false);
}

bool MacNodeModeCoordinator::browserEnabled() const
{
    return m_deps.browserControlEnabled ? m_deps.browserControlEnabled() : true;
}

QStringList MacNodeModeCoordinator::currentCaps() const
{
    QStringList caps { QStringLiteral("canvas"), QStringLiteral("screen") };
    if (browserEnabled())
        caps.append(QStringLiteral("browser"));
    if (cameraEnabled())
        caps.append(QStringLiteral("camera"));
    if (m_defaults->string(AppDefaultsKeys::locationMode).value_or(QStringLiteral("off")) != QLatin1String("off"))
        caps.append(QStringLiteral("location"));
    return caps;
}

QStringList MacNodeModeCoordinator::currentCommands(const QStringList &caps)
{
    QStringList commands { QStringLiteral("canvas.present"), QStringLiteral("canvas.hide"),
        QStringLiteral("canvas.navigate"), QStringLiteral("canvas.eval"), QStringLiteral("canvas.snapshot"),
        QStringLiteral("canvas.a2ui.push"), QStringLiteral("canvas.a2ui.pushJSONL"),
        QStringLiteral("canvas.a2ui.reset"), QStringLiteral("screen.record"), QStringLiteral("system.notify"),
        QStringLiteral("system.which"), QStringLiteral("system.run"), QStringLiteral("system.run.prepare"),
        QStringLiteral("system.execApprovals.get"), QStringLiteral("system.execApprovals.set") };
    if (caps.contains(QLatin1String("browser")))
        commands.append(QStringLiteral("browser.proxy"));
    if (caps.contains(QLatin1String("camera")))
        commands << QStringLiteral("camera.list") << QStringLiteral("camera.snap") << QStringLiteral("camera.clip");
    if (caps.contains(QLatin1String("location")))
        commands.append(QStringLiteral("location.get"));
    return commands;
}

QCoro::Task<std::map<QString, bool>> MacNodeModeCoordinator::currentPermissions()
{
    PermissionStatusMap status;
    if (m_deps.permissions) {
        PermissionStatusMap fetched = co_await m_deps.permissions();
        status = std::move(fetched);
    }
    std::map<QString, bool> permissions;
    for (const Capability capability : CapabilityList::allCases)
        permissions.emplace(protocol::rawValue(capability), isGranted(status, capability));
    co_return permissions;
}

QCoro::Task<std::optional<WebSocketSessionBox>> MacNodeModeCoordinator::buildSessionBox(QUrl url)
{
    if (url.scheme().toLower() != QLatin1String("wss"))
        co_return std::nullopt;
    const QString host = url.host().isEmpty() ? QStringLiteral("gateway") : url.host();
    const QString hosted = m_deps.hostedGatewayHost ? m_deps.hostedGatewayHost().toLower() : QString();
    const QString lowerHost = host.toLower();
    if (!hosted.isEmpty() && (lowerHost == hosted || lowerHost.endsWith(QLatin1Char('.') + hosted)))
        co_return std::nullopt;
    // Same pin store and first-use rule as the operator connection.
    QUrl keyed = url;
    keyed.setHost(host);
    GatewayTLSParams params;
    if (m_deps.tlsParams) {
        GatewayTLSParams pinned = co_await m_deps.tlsParams(keyed);
        params = std::move(pinned);
    } else {
        const QString key = GatewayTLSPinningSession::stableID(keyed);
        params = GatewayTLSParams { true, std::nullopt, true, key };
    }
    co_return WebSocketSessionBox { std::make_shared<GatewayTLSPinningSession>(std::move(params)) };
}

GatewayConnectOptions MacNodeModeCoordinator::connectOptions(
    const QStringList &caps, const QStringList &commands, const std::map<QString, bool> &permissions) const
{
    GatewayConnectOptions options;
    options.role = QStringLiteral("node");
    options.scopes = {};
    options.caps = caps;
    options.commands = commands;
    options.permissions = permissions;
    options.clientId = QStringLiteral("vantrel-macos");
    options.clientMode = QStringLiteral("node");
    options.clientDisplayName = m_deps.displayName;
    options.includeDeviceIdentity = true;
    return options;
}

void MacNodeModeCoordinator::debugLog(const QString &message)
{
    m_logger.debug(QStringLiteral("[node-debug] ") + message);
    GatewayDebugLog::append(QStringLiteral("[node-debug] ") + message + QLatin1Char('\n'));
}

QCoro::Task<void> MacNodeModeCoordinator::wait(std::chrono::milliseconds duration, const CancellationToken &token)
{
    co_await m_deps.sleep(duration, token);
}

QCoro::Task<void> MacNodeModeCoordinator::run(CancellationToken token)
{
    QPointer<MacNodeModeCoordinator> self(this);
    auto ended = m_loopEnded;
    debugLog(QStringLiteral("run() started"));
    std::chrono::milliseconds retryDelay = passInterval;
    std::optional<bool> lastCamera;
    std::optional<bool> lastBrowser;
    m_lastPassTrace.clear();
    forgetConnectedInputs();

    while (self && !token.isCancelled()) {
        if (m_deps.isPaused && m_deps.isPaused()) {
            m_logger.debug(QStringLiteral("[node-debug] app is paused, sleeping 1s"));
            // The pass after the pause runs in full.
            forgetConnectedInputs();
            co_await wait(passInterval, token);
            if (self)
                Q_EMIT passFinished();
            continue;
        }
        // Read before the pass: a change during it shows in the next reading.
        const std::optional<NodePassInputs> inputs = m_deps.passInputs ? m_deps.passInputs() : std::nullopt;
        if (unchangedSinceConnected(inputs)) {
            co_await wait(passInterval, token);
            if (self)
                Q_EMIT passFinished();
            continue;
        }
        m_connectedInputs.reset();
        const bool camera = cameraEnabled();
        if (lastCamera && *lastCamera != camera) {
            debugLog(QStringLiteral("camera setting changed; re-registering"));
            co_await disconnectSession();
            co_await wait(switchPause, token);
        }
        if (!self)
            break;
        const bool browser = browserEnabled();
        if (lastBrowser && *lastBrowser != browser) {
            debugLog(QStringLiteral("browser control setting changed; re-registering"));
            co_await disconnectSession();
            co_await wait(switchPause, token);
        }
        if (!self || token.isCancelled())
            break;
        // A connection lost from here on must not be vouched for by this pass.
        const quint64 epoch = m_connectionEpoch;

        QStringList trace;
        std::exception_ptr failed;
        try {
            if (!m_deps.requireConfig)
                throw std::runtime_error("no gateway endpoint");
            const GatewayEndpointConfig config = co_await m_deps.requireConfig();
            if (!self)
                break;
            trace << QStringLiteral("got config: url=%1 hasToken=%2 hasPassword=%3")
                         .arg(config.url.toString(), QLatin1String(flag(config.token.has_value())),
                             QLatin1String(flag(config.password.has_value())));
            const QStringList caps = currentCaps();
            const QStringList commands = currentCommands(caps);
            const std::map<QString, bool> permissions = co_await currentPermissions();
            if (!self)
                break;
            QStringList granted;
            for (const auto &[name, ok] : permissions)
                granted.append(name + QLatin1Char('=') + QLatin1Char(ok ? '1' : '0'));
            trace << QStringLiteral("caps=%1 commands=%2 permissions=%3")
                         .arg(caps.join(QLatin1Char(',')))
                         .arg(commands.size())
                         .arg(granted.join(QLatin1Char(',')));
            const GatewayConnectOptions options = connectOptions(caps, commands, permissions);
            std::optional<WebSocketSessionBox> box = co_await buildSessionBox(config.url);
            // A stop that came meanwhile must not be followed by a connect.
            if (!self || token.isCancelled())
                break;
            co_await m_session->connect(config.url, config.token, std::nullopt, config.password, options,
                std::move(box), onConnected(), onDisconnected(), onInvoke());
        } catch (...) {
            failed = std::current_exception();
        }
        if (!self)
            break;
        if (failed)
            trace = QStringList { QStringLiteral("FAILED: ")
                + GatewayErrors::describe(failed, QStringLiteral("unknown error")) };
        // Only passes that changed something are traced.
        const QString passTrace = trace.join(QLatin1Char('\n'));
        if (passTrace != m_lastPassTrace) {
            for (const QString &line : std::as_const(trace))
                debugLog(line);
            if (!failed)
                debugLog(QStringLiteral("session.connect() returned"));
            m_lastPassTrace = passTrace;
        }
        if (!failed) {
            if (epoch == m_connectionEpoch)
                m_connectedInputs = inputs;
            co_await wait(passInterval, token);
            retryDelay = passInterval;
        } else {
            co_await wait(std::min(retryDelay, maxRetryDelay), token);
            retryDelay = std::min(retryDelay * 2, maxRetryDelay);
        }
        lastCamera = camera;
        lastBrowser = browser;
        if (self)
            Q_EMIT passFinished();
    }
    if (self) {
        debugLog(QStringLiteral("run() loop exited (cancelled)"));
        m_running = false;
    }
    ended->resolve(true);
}

// The callbacks only forward to static coroutines: a coroutine lambda's captures die with the
// lambda, which the session replaces on every connect.
QCoro::Task<void> MacNodeModeCoordinator::connected(QPointer<MacNodeModeCoordinator> self)
{
    if (!self)
        co_return;
    self->debugLog(QStringLiteral("SUCCESS — node connected to gateway"));
    QString key = QString::fromLatin1(MacNodeRuntime::defaultMainSessionKey);
    if (self->m_deps.mainSessionKey) {
        const QString fetched = co_await self->m_deps.mainSessionKey();
        key = fetched;
    }
    if (!self)
        co_return;
    // The key first, then the sender.
    self->m_runtime->updateMainSessionKey(key);
    self->m_runtime->setEventSender(
        [self](QString event, std::optional<QString> payloadJSON) { return sendEvent(self, event, payloadJSON); });
}

QCoro::Task<void> MacNodeModeCoordinator::sendEvent(
    QPointer<MacNodeModeCoordinator> self, QString event, std::optional<QString> payloadJSON)
{
    if (!self)
        co_return;
    co_await self->m_session->sendEvent(std::move(event), std::move(payloadJSON));
}

QCoro::Task<void> MacNodeModeCoordinator::disconnected(QPointer<MacNodeModeCoordinator> self, QString reason)
{
    if (!self)
        co_return;
    self->m_runtime->setEventSender({});
    self->forgetConnectedInputs();
    self->debugLog(QStringLiteral("disconnected: ") + reason);
    // The next connected pass is traced again.
    self->m_lastPassTrace.clear();
    co_return;
}

QCoro::Task<BridgeInvokeResponse> MacNodeModeCoordinator::invoke(
    QPointer<MacNodeModeCoordinator> self, BridgeInvokeRequest request)
{
    if (!self)
        co_return MacNodeRuntime::failure(
            request.id, VantrelNodeErrorCode::unavailable, QStringLiteral("UNAVAILABLE: node not ready"));
    BridgeInvokeResponse response = co_await self->m_runtime->handleInvoke(std::move(request));
    co_return response;
}

GatewayNodeSession::OnConnected MacNodeModeCoordinator::onConnected()
{
    QPointer<MacNodeModeCoordinator> self(this);
    return [self] { return connected(self); };
}

GatewayNodeSession::OnDisconnected MacNodeModeCoordinator::onDisconnected()
{
    QPointer<MacNodeModeCoordinator> self(this);
    return [self](QString reason) { return disconnected(self, std::move(reason)); };
}

GatewayNodeSession::OnInvoke MacNodeModeCoordinator::onInvoke()
{
    QPointer<MacNodeModeCoordinator> self(this);
    return [self](BridgeInvokeRequest request) { return invoke(self, std::move(request)); };
}

} // namespace vantrel
