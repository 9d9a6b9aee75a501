#include "Vantrel/Remote/SSHControlTunnelManager.h"

#include "Vantrel/Gateway/CommandResolver.h"
#include "Vantrel/Gateway/GatewayEnvironment.h"
#include "VantrelKit/Async/AsyncRace.h"
#include "VantrelKit/Gateway/GatewayErrors.h"
#include "VantrelKit/Lifetime/SharedInstance.h"
#include "VantrelKit/Logging/Logger.h"

#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <algorithm>

namespace vantrel {

namespace {

const Logger &managerLog()
{
    static const Logger logger = Logger::make(QStringLiteral("remote-tunnel"));
    return logger;
}

GatewayTransportError remoteTunnelError(int code, const QString &description)
{
    return GatewayTransportError(QStringLiteral("RemoteTunnel"), code, description);
}

} // namespace

SSHControlTunnelManager::SSHControlTunnelManager(Dependencies deps, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(deps))
{
    if (!m_deps.isListening) {
        m_deps.isListening = [](int port, qint32 pid) -> QCoro::Task<std::optional<bool>> {
            PortGuardian *guardian = SharedInstance<PortGuardian>::current();
            if (!guardian)
                co_return std::nullopt;
            const std::optional<bool> listening = co_await guardian->listeningState(port, pid);
            co_return listening;
        };
    }
    if (!m_deps.describe) {
        m_deps.describe = [](int port) -> QCoro::Task<std::optional<PortGuardian::Descriptor>> {
            PortGuardian *guardian = SharedInstance<PortGuardian>::current();
            if (!guardian)
                co_return std::nullopt;
            const auto descriptor = co_await guardian->describe(port);
            co_return descriptor;
        };
    }
    if (!m_deps.isOwnProcess) {
        m_deps.isOwnProcess = [](qint32 pid) {
            const PortGuardian *guardian = SharedInstance<PortGuardian>::current();
            if (!guardian)
                return false;
            const auto &records = guardian->records();
            return std::any_of(records.begin(), records.end(), [pid](const auto &r) { return r.pid == pid; });
        };
    }
}

SSHControlTunnelManager::~SSHControlTunnelManager() = default;

bool SSHControlTunnelManager::isSshProcess(const PortGuardian::Descriptor &descriptor)
{
    if (descriptor.command == QLatin1String("ssh"))
        return true;
    return descriptor.executablePath && QFileInfo(*descriptor.executablePath).fileName() == QLatin1String("ssh");
}

std::optional<int> SSHControlTunnelManager::usablePort() const
{
    const int port = GatewayEnvironment::gatewayPort(m_deps.context());
    if (port < 1 || port > 65535)
        return std::nullopt;
    return port;
}

QCoro::Task<std::optional<quint16>> SSHControlTunnelManager::controlTunnelPortIfRunning()
{
    const auto port = usablePort();
    if (!port)
        co_return std::nullopt;
    const auto reused = co_await reuseCheck(*port);
    co_return reused;
}

QCoro::Task<std::optional<quint16>> SSHControlTunnelManager::reuseCheck(int gatewayPort)
{
    const QPointer<SSHControlTunnelManager> self(this);
    if (m_restartInFlight) {
        managerLog().info(QStringLiteral("control tunnel restart in flight; skipping reuse check"));
        co_return std::nullopt;
    }
    if (m_controlTunnel && !m_controlTunnel->isRunning() && m_reportedExit != m_controlTunnel->processId()) {
        m_reportedExit = m_controlTunnel->processId();
        managerLog().error(QStringLiteral("SSH tunnel on port ") + QString::number(m_controlTunnel->localPort())
            + QStringLiteral(" has ended (") + m_controlTunnel->exitReason()
            + QStringLiteral("); the next request starts a new one"));
    }
    if (m_controlTunnel && m_controlTunnel->isRunning() && m_controlTunnel->localPort() > 0) {
        const quint16 port = m_controlTunnel->localPort();
        const auto pid = qint32(m_controlTunnel->processId());
        const auto same = [this, pid] { return m_controlTunnel && m_controlTunnel->processId() == pid; };
        const std::optional<bool> listening = co_await m_deps.isListening(port, pid);
        if (!self)
            co_return std::nullopt;
        // Without a yes from the listener check, the port itself answers: a check that could
        // not run (or read the wrong thing) never replaces a tunnel that still forwards.
        bool accepts = listening.value_or(false);
        if (!accepts && same() && m_controlTunnel->isRunning()) {
            accepts = co_await RemotePortTunnel::acceptsConnection(port, m_deps.acceptLimit);
            if (!self)
                co_return std::nullopt;
        }
        if (accepts && same() && m_controlTunnel->isRunning()) {
            managerLog().info(QStringLiteral("reusing active SSH tunnel localPort=") + QString::number(port)
                + (listening ? QString() : QStringLiteral(" (listener check unavailable; the port accepts)")));
            co_return port;
        }
        if (same() && m_controlTunnel->isRunning()) {
            managerLog().error(QStringLiteral("active SSH tunnel on port ") + QString::number(port)
                + QStringLiteral(" is not listening; restarting (the port refuses connections")
                + (listening ? QString() : QStringLiteral("; listener check unavailable")) + QStringLiteral(")"));
            beginRestart();
            std::unique_ptr<RemotePortTunnel> deaf = std::move(m_controlTunnel);
            co_await deaf->terminate();
            if (!self)
                co_return std::nullopt;
        }
    }
    const auto descriptor = co_await m_deps.describe(gatewayPort);
    if (!self)
        co_return std::nullopt;
    if (descriptor && isSshProcess(*descriptor) && m_deps.isOwnProcess(descriptor->pid)) {
        managerLog().info(QStringLiteral("reusing existing SSH tunnel listener localPort=")
            + QString::number(gatewayPort) + QStringLiteral(" pid=") + QString::number(descriptor->pid));
        co_return quint16(gatewayPort);
    }
    co_return std::nullopt;
}

QCoro::Task<quint16> SSHControlTunnelManager::ensureControlTunnel()
{
    if (m_inFlight) {
        const auto shared = m_inFlight;
        const quint16 port = co_await shared->wait();
        co_return port;
    }
    const auto promise = AsyncPromise<quint16>::create();
    m_inFlight = promise;
    const QPointer<SSHControlTunnelManager> self(this);
    try {
        const quint16 port = co_await ensureOnce();
        if (self && m_inFlight == promise)
            m_inFlight.reset();
        promise->resolve(port);
        co_return port;
    } catch (...) {
        if (self && m_inFlight == promise)
            m_inFlight.reset();
        promise->reject(std::current_exception());
        throw;
    }
}

QCoro::Task<quint16> SSHControlTunnelManager::ensureOnce()
{
    const QPointer<SSHControlTunnelManager> self(this);
    const ToolContext context = m_deps.context();
    const CommandResolver::RemoteSettings settings = CommandResolver::connectionSettings(context);
    if (settings.mode != ConnectionMode::remote)
        throw remoteTunnelError(1, QStringLiteral("Remote mode is not enabled"));
    const int configured = GatewayEnvironment::gatewayPort(context);
    if (configured < 1 || configured > 65535)
        throw remoteTunnelError(2, QStringLiteral("Invalid gateway port ") + QString::number(configured));
    const auto gatewayPort = quint16(configured);

    managerLog().info(QStringLiteral("ensure SSH tunnel target=") + settings.target + QStringLiteral(" identitySet=")
        + (settings.identity.trimmed().isEmpty() ? QStringLiteral("false") : QStringLiteral("true")));

    const auto reused = co_await reuseCheck(gatewayPort);
    if (!self)
        throw remoteTunnelError(3, QStringLiteral("Remote tunnel manager stopped"));
    if (reused)
        co_return *reused;

    co_await waitForRestartBackoffIfNeeded();
    if (!self)
        throw remoteTunnelError(3, QStringLiteral("Remote tunnel manager stopped"));

    const quint64 generation = m_generation;
    RemotePortTunnel::Options options = m_deps.tunnel;
    options.context = m_deps.context;
    std::unique_ptr<RemotePortTunnel> tunnel;
    try {
        tunnel = co_await RemotePortTunnel::create(gatewayPort, gatewayPort, true, false, std::move(options));
    } catch (const GatewayTransportError &error) {
        managerLog().error(QStringLiteral("ssh tunnel start failed: ") + error.message());
        throw;
    }
    if (!self || generation != m_generation) {
        // stopAll() ran while ssh was starting: the caller asked for no tunnel.
        co_await tunnel->terminate();
        throw remoteTunnelError(3, QStringLiteral("Remote tunnel stopped while it was starting"));
    }
    std::unique_ptr<RemotePortTunnel> previous = std::move(m_controlTunnel);
    m_controlTunnel = std::move(tunnel);
    previous.reset();
    endRestart();
    const quint16 port = m_controlTunnel->localPort() ? m_controlTunnel->localPort() : gatewayPort;
    managerLog().info(QStringLiteral("ssh tunnel ready localPort=") + QString::number(port));
    co_return port;
}

QCoro::Task<void> SSHControlTunnelManager::stopAll()
{
    ++m_generation;
    std::unique_ptr<RemotePortTunnel> tunnel = std::move(m_controlTunnel);
    if (tunnel)
        co_await tunnel->terminate();
}

void SSHControlTunnelManager::beginRestart()
{
    if (m_restartInFlight)
        return;
    m_restartInFlight = true;
    m_lastRestartAt = std::chrono::steady_clock::now();
    managerLog().info(QStringLiteral("control tunnel restart started"));
    QTimer::singleShot(m_deps.restartBackoff, this, &SSHControlTunnelManager::endRestart);
}

void SSHControlTunnelManager::endRestart()
{
    if (!m_restartInFlight)
        return;
    m_restartInFlight = false;
    managerLog().info(QStringLiteral("control tunnel restart finished"));
}

QCoro::Task<void> SSHControlTunnelManager::waitForRestartBackoffIfNeeded()
{
    if (!m_lastRestartAt)
        co_return;
    const auto elapsed = std::chrono::steady_clock::now() - *m_lastRestartAt;
    const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(m_deps.restartBackoff - elapsed);
    if (remaining.count() <= 0)
        co_return;
    managerLog().info(QStringLiteral("control tunnel restart backoff ") + QString::number(remaining.count() / 1000.0)
        + QStringLiteral("s"));
    co_await AsyncRace::sleep(remaining, CancellationToken());
}

} // namespace vantrel
