// The control channel's link state, its (re)establishment, the request entry and the recovery.

#include "Vantrel/Connection/ControlChannel.h"
#include "VantrelKit/Async/Detached.h"
#include "VantrelKit/Lifetime/SharedInstance.h"

#include "Vantrel/Connection/AgentEventSink.h"
#include "Vantrel/Connection/CanvasDebugStatus.h"
#include "Vantrel/Connection/ConnectionModeSource.h"
#include "Vantrel/Connection/GatewayConnection.h"
#include "Vantrel/Connection/GatewayEndpointStore.h"
#include "Vantrel/Connection/PresenceBeacon.h"
#include "Vantrel/Connection/WorkActivitySink.h"
#include "VantrelProtocol/RecordCoding.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

namespace vantrel {

namespace {

qint64 monotonicMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

} // namespace

ControlChannel::ControlChannel(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
{
    m_connection = m_deps.connection ? m_deps.connection : &GatewayConnection::shared();
    if (!m_deps.connectionMode)
        m_deps.connectionMode = [] { return ConnectionModeSource::shared().connectionMode(); };
    if (!m_deps.ensureRemoteControlTunnel)
        m_deps.ensureRemoteControlTunnel = [] { return GatewayEndpointStore::shared().ensureRemoteControlTunnel(); };
    if (!m_deps.messages.port || !m_deps.messages.isRemote) {
        const auto live = ConnectionMessages::liveContext();
        if (!m_deps.messages.port)
            m_deps.messages.port = live.port;
        if (!m_deps.messages.isRemote)
            m_deps.messages.isRemote = live.isRemote;
    }
    if (!m_deps.nowMs)
        m_deps.nowMs = monotonicMs;
    // Last: the subscription may hand over a cached hello at once.
    startEventStream();
}

ControlChannel::~ControlChannel()
{
    m_eventCancel.cancel();
}

ControlChannel &ControlChannel::shared()
{
    return SharedInstance<ControlChannel>::get();
}

GatewayConnection &ControlChannel::connection() const
{
    return *m_connection;
}

AgentEventSink &ControlChannel::agentEvents() const
{
    return m_deps.agentEvents ? *m_deps.agentEvents : AgentEventSink::shared();
}

WorkActivitySink &ControlChannel::workActivity() const
{
    return m_deps.workActivity ? *m_deps.workActivity : WorkActivitySink::shared();
}

PresenceBeacon &ControlChannel::presence() const
{
    return m_deps.presence ? *m_deps.presence : PresenceBeacon::shared();
}

CanvasDebugStatus &ControlChannel::canvas() const
{
    return m_deps.canvas ? *m_deps.canvas : CanvasDebugStatus::shared();
}

QString ControlChannel::friendly(const std::exception_ptr &error) const
{
    return ConnectionMessages::friendlyGatewayMessage(error, m_deps.messages);
}

// ---- published fields ----

void ControlChannel::setState(ConnectionState next)
{
    const ConnectionState previous = m_state;
    m_state = next;
    // The canvas debug line follows every assignment, changed or not.
    canvas().refreshDebugStatus();
    if (previous == next)
        return;
    Q_EMIT stateChanged();
    switch (next.kind) {
    case ConnectionState::Kind::disconnected:
        m_logger.info(QStringLiteral("control channel state -> disconnected"));
        scheduleRecovery(QStringLiteral("disconnected"));
        break;
    case ConnectionState::Kind::connecting:
        m_logger.info(QStringLiteral("control channel state -> connecting"));
        break;
    case ConnectionState::Kind::connected:
        m_logger.info(QStringLiteral("control channel state -> connected"));
        break;
    case ConnectionState::Kind::degraded:
        m_logger.info(QStringLiteral("control channel state -> ")
            + (next.reason.isEmpty() ? QStringLiteral("degraded") : QStringLiteral("degraded: ") + next.reason));
        scheduleRecovery(next.reason);
        break;
    }
}

void ControlChannel::setLastPingMs(std::optional<double> value)
{
    if (value == m_lastPingMs)
        return;
    m_lastPingMs = value;
    Q_EMIT lastPingMsChanged();
}

void ControlChannel::setAuthSourceLabel(std::optional<QString> value)
{
    if (value == m_authSourceLabel)
        return;
    m_authSourceLabel = std::move(value);
    Q_EMIT authSourceLabelChanged();
}

// ---- recovery ----

void ControlChannel::scheduleRecovery(const QString &reason)
{
    const qint64 now = m_deps.nowMs();
    if (m_lastRecoveryAt && now - *m_lastRecoveryAt < qint64(m_deps.recoverySpacing.count()))
        return;
    if (m_recovering)
        return;
    m_lastRecoveryAt = now;
    m_recovering = true;
    // Started from the event loop: the state setter that asked for it is not re-entered.
    QTimer::singleShot(
        0, this, [this, reason] { runDetached(runRecovery(reason), QStringLiteral("Control channel: recover")); });
}

QCoro::Task<void> ControlChannel::runRecovery(QString reason)
{
    QPointer<ControlChannel> self(this);
    const ConnectionMode mode = m_deps.connectionMode();
    if (mode == ConnectionMode::unconfigured) {
        m_recovering = false;
        Q_EMIT recoveryFinished();
        co_return;
    }
    QString trimmed = reason.trimmed();
    if (trimmed.isEmpty())
        trimmed = QStringLiteral("unknown");
    m_logger.info(QStringLiteral("control channel recovery starting mode=") + rawValue(mode)
        + QStringLiteral(" reason=") + trimmed);
    switch (mode) {
    case ConnectionMode::local:
        // The same rule as the connection's own repair: a paused app keeps the local
        // gateway as the user left it.
        if (!connection().requestLocalGatewayUnlessPaused())
            m_logger.info(QStringLiteral("control channel recovery leaves the local gateway alone (paused)"));
        break;
    case ConnectionMode::remote:
        try {
            const quint16 port = co_await m_deps.ensureRemoteControlTunnel();
            if (self)
                m_logger.info(
                    QStringLiteral("control channel recovery ensured SSH tunnel port=") + QString::number(port));
        } catch (...) {
            if (self)
                m_logger.error(QStringLiteral("control channel recovery tunnel failed ")
                    + GatewayErrors::describe(std::current_exception()));
        }
        if (!self)
            co_return;
        break;
    case ConnectionMode::cloud:
    case ConnectionMode::unconfigured:
        break;
    }
    // The refresh resolves the endpoint again, so the link goes to the current gateway.
    co_await refreshEndpoint(QStringLiteral("recovery:") + trimmed);
    if (!self)
        co_return;
    if (m_state.kind == ConnectionState::Kind::connected)
        m_logger.info(QStringLiteral("control channel recovery finished"));
    else if (m_state.kind == ConnectionState::Kind::degraded)
        m_logger.error(QStringLiteral("control channel recovery failed ") + m_state.reason);
    m_recovering = false;
    Q_EMIT recoveryFinished();
}

// ---- establishing the link ----

QCoro::Task<void> ControlChannel::configure()
{
    m_logger.info(QStringLiteral("control channel configure mode=local"));
    co_await refreshEndpoint(QStringLiteral("configure"));
}

QCoro::Task<void> ControlChannel::configure(Mode mode)
{
    if (mode.kind == Mode::Kind::local) {
        co_await configure();
        co_return;
    }
    QPointer<ControlChannel> self(this);
    const bool identitySet = !mode.identity.trimmed().isEmpty();
    m_logger.info(QStringLiteral("control channel configure mode=remote target=") + mode.target
        + QStringLiteral(" identitySet=") + (identitySet ? QStringLiteral("true") : QStringLiteral("false")));
    setState(ConnectionState::connecting());
    std::exception_ptr error;
    try {
        co_await m_deps.ensureRemoteControlTunnel();
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    if (error) {
        setState(ConnectionState::degraded(GatewayErrors::describe(error)));
        std::rethrow_exception(error);
    }
    co_await refreshEndpoint(QStringLiteral("configure"));
}

QCoro::Task<void> ControlChannel::disconnect()
{
    QPointer<ControlChannel> self(this);
    co_await connection().shutdown();
    if (!self)
        co_return;
    setState(ConnectionState::disconnected());
    setLastPingMs(std::nullopt);
    setAuthSourceLabel(std::nullopt);
}

QCoro::Task<void> ControlChannel::refreshEndpoint(QString reason)
{
    QPointer<ControlChannel> self(this);
    m_logger.info(QStringLiteral("control channel refresh endpoint reason=") + reason);
    setState(ConnectionState::connecting());
    std::exception_ptr error;
    try {
        co_await establishGatewayConnection(m_deps.establishTimeoutMs);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    if (error) {
        setState(ConnectionState::degraded(friendly(error)));
        co_return;
    }
    setState(ConnectionState::connected());
    presence().sendImmediate(QStringLiteral("connect"));
}

QCoro::Task<void> ControlChannel::establishGatewayConnection(int timeoutMs)
{
    QPointer<ControlChannel> self(this);
    co_await connection().refresh();
    const bool ok = co_await connection().healthOK(timeoutMs);
    if (!ok)
        throw GatewayTransportError::gateway(0, QStringLiteral("gateway health not ok"));
    if (self)
        refreshAuthSourceLabel();
}

void ControlChannel::refreshAuthSourceLabel()
{
    const bool isRemote = m_deps.messages.isRemote();
    setAuthSourceLabel(ConnectionMessages::formatAuthSource(connection().authSource(), isRemote));
}

// ---- requests ----

QCoro::Task<QByteArray> ControlChannel::request(QString method, std::optional<Object> params,
    std::optional<double> timeoutMs, std::optional<CancellationToken> cancel)
{
    QPointer<ControlChannel> self(this);
    QByteArray data;
    std::exception_ptr error;
    try {
        data = co_await connection().request(method, std::move(params), timeoutMs, std::move(cancel));
    } catch (const CancelledError &) {
        // The caller withdrew; the link said nothing either way.
        throw;
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        const QString message = self ? friendly(error) : GatewayErrors::describe(error);
        // Every failed call degrades the link, an unknown method too; the next call that
        // succeeds restores it.
        if (self)
            setState(ConnectionState::degraded(message));
        throw ControlChannelError::badResponse(message);
    }
    if (self)
        setState(ConnectionState::connected());
    co_return data;
}

QCoro::Task<QByteArray> ControlChannel::health(std::optional<double> timeoutSeconds)
{
    QPointer<ControlChannel> self(this);
    QElapsedTimer elapsed;
    elapsed.start();
    std::optional<Object> params;
    double limitMs = 15000;
    if (timeoutSeconds) {
        limitMs = *timeoutSeconds * 1000.0;
        params = Object { { QStringLiteral("timeout"), qint64(limitMs) } };
    }
    QByteArray data;
    std::exception_ptr error;
    try {
        data = co_await request(QStringLiteral("health"), std::move(params), limitMs);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        const QString message = self ? friendly(error) : GatewayErrors::describe(error);
        if (self)
            setState(ConnectionState::degraded(message));
        throw ControlChannelError::badResponse(message);
    }
    if (self) {
        setLastPingMs(double(elapsed.nsecsElapsed()) / 1e6);
        setState(ConnectionState::connected());
    }
    co_return data;
}

QCoro::Task<std::optional<ControlHeartbeatEvent>> ControlChannel::lastHeartbeat()
{
    QPointer<ControlChannel> self(this);
    const QString method = QStringLiteral("last-heartbeat");
    QByteArray data;
    std::exception_ptr error;
    try {
        data = co_await connection().request(method);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        const QString message = self ? friendly(error) : GatewayErrors::describe(error);
        if (self)
            setState(ConnectionState::degraded(message));
        throw ControlChannelError::badResponse(message);
    }
    if (self)
        setState(ConnectionState::connected());
    const QByteArray json = data.trimmed();
    if (json.isEmpty() || json == "null")
        co_return std::nullopt;
    protocol::DecodingError decodingError;
    auto event = protocol::decodeJson<ControlHeartbeatEvent>(json, &decodingError);
    if (!event)
        throw GatewayDecodingError(method, decodingError.description());
    co_return event;
}

QCoro::Task<void> ControlChannel::sendSystemEvent(QString text, Object params)
{
    params.insert_or_assign(QStringLiteral("text"), protocol::AnyCodable(text));
    co_await request(QStringLiteral("system-event"), std::move(params));
}

} // namespace vantrel
