#include "Vantrel/Remote/RemotePortTunnel.h"

#include "Vantrel/Config/VantrelConfigFile.h"
#include "Vantrel/Gateway/CommandResolver.h"
#include "Vantrel/Gateway/GatewayEnvironment.h"
#include "Vantrel/Gateway/PortGuardian.h"
#include "VantrelKit/Gateway/GatewayErrors.h"
#include "VantrelKit/Lifetime/SharedInstance.h"
#include "VantrelKit/Logging/Logger.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QPointer>
#include <QProcess>
#include <QStringDecoder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <QCoro/QCoroAbstractSocket>
#include <QCoro/QCoroProcess>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vantrel {

namespace {

constexpr qsizetype errorCap = 64 * 1024;

const Logger &tunnelLog()
{
    static const Logger logger = Logger::make(QStringLiteral("remote.tunnel"));
    return logger;
}

GatewayTransportError tunnelError(int code, const QString &description)
{
    return GatewayTransportError(QString::fromLatin1(RemotePortTunnel::errorDomain), code, description);
}

// Text when the bytes are UTF-8, else nothing; trimmed.
QString utf8Text(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return {};
    return text.trimmed();
}

enum class BindOutcome { bound, inUse, unavailable, failed };

BindOutcome tryBind(int family, quint16 port)
{
    const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return errno == EAFNOSUPPORT ? BindOutcome::unavailable : BindOutcome::failed;
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    int rc = -1;
    if (family == AF_INET) {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        rc = ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    } else {
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &yes, sizeof yes);
        sockaddr_in6 address {};
        address.sin6_family = AF_INET6;
        address.sin6_port = htons(port);
        address.sin6_addr = in6addr_loopback;
        rc = ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    }
    const int error = errno;
    ::close(fd);
    if (rc == 0)
        return BindOutcome::bound;
    if (error == EADDRINUSE)
        return BindOutcome::inUse;
    if (error == EADDRNOTAVAIL || error == EAFNOSUPPORT)
        return BindOutcome::unavailable;
    return BindOutcome::failed;
}

void resetSignalsInChild()
{
    // An ignored signal survives exec; ssh must hear SIGTERM whatever the app ignores.
    struct sigaction standard = {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    ::sigaction(SIGTERM, &standard, nullptr);
    ::sigaction(SIGINT, &standard, nullptr);
}

} // namespace

RemotePortTunnel::RemotePortTunnel(QProcess *process, quint16 localPort, Options options)
    : m_process(process)
    , m_localPort(localPort)
    , m_options(std::move(options))
{
    m_process->setParent(this);
    connect(m_process, &QProcess::readyReadStandardError, this, &RemotePortTunnel::readStandardError);
}

RemotePortTunnel::~RemotePortTunnel()
{
    removeRecord();
    if (m_process->state() == QProcess::NotRunning)
        return;
    // Destroying a running QProcess would block until it dies: hand it to the event loop,
    // which reaps it when it exits and kills it should SIGTERM not be enough.
    QProcess *process = m_process;
    process->disconnect(this);
    process->setParent(nullptr);
    connect(process, &QProcess::finished, process, &QObject::deleteLater);
    QTimer::singleShot(m_options.killGrace, process, [process] {
        if (process->state() != QProcess::NotRunning)
            process->kill();
    });
    process->terminate();
}

bool RemotePortTunnel::isRunning() const
{
    return m_process->state() != QProcess::NotRunning;
}

QString RemotePortTunnel::exitReason() const
{
    if (isRunning())
        return {};
    const QString status = m_process->exitStatus() == QProcess::CrashExit
        ? QStringLiteral("ssh ended by a signal")
        : QStringLiteral("ssh exited with status ") + QString::number(m_process->exitCode());
    const QString text = utf8Text(m_errors);
    return text.isEmpty() ? status : status + QStringLiteral(": ") + text;
}

void RemotePortTunnel::readStandardError()
{
    const QByteArray data = m_process->readAllStandardError();
    // Only the latest lines matter for a reason; older ones were logged already.
    m_errors += data;
    if (m_errors.size() > errorCap)
        m_errors = m_errors.right(errorCap);
    const QString text = utf8Text(data);
    if (!text.isEmpty())
        tunnelLog().error(QStringLiteral("ssh tunnel stderr: ") + text);
}

void RemotePortTunnel::removeRecord()
{
    if (!m_up || m_recordRemoved)
        return;
    m_recordRemoved = true;
    PortGuardian *guardian = m_options.portGuardian ? m_options.portGuardian : SharedInstance<PortGuardian>::current();
    if (guardian)
        guardian->removeRecord(qint32(m_pid));
}

QCoro::Task<void> RemotePortTunnel::terminate()
{
    const QPointer<RemotePortTunnel> self(this);
    QProcess *process = m_process;
    if (process->state() != QProcess::NotRunning) {
        process->terminate();
        const bool ended = co_await qCoro(*process).waitForFinished(m_options.killGrace);
        if (!self)
            co_return;
        if (!ended && process->state() != QProcess::NotRunning) {
            tunnelLog().warning(QStringLiteral("ssh tunnel ignored SIGTERM; killing pid=") + QString::number(m_pid));
            process->kill();
            co_await qCoro(*process).waitForFinished(m_options.killGrace);
            if (!self)
                co_return;
        }
    }
    removeRecord();
}

QStringList RemotePortTunnel::forwardArguments(
    const QString &target, const QString &identity, quint16 localPort, int remotePort)
{
    const auto parsed = CommandResolver::parseSSHTarget(target);
    if (!parsed)
        return {};
    const QStringList options { QStringLiteral("-o"), QStringLiteral("BatchMode=yes"), QStringLiteral("-o"),
        QStringLiteral("ExitOnForwardFailure=yes"), QStringLiteral("-o"),
        QStringLiteral("StrictHostKeyChecking=accept-new"), QStringLiteral("-o"), QStringLiteral("UpdateHostKeys=yes"),
        QStringLiteral("-o"), QStringLiteral("ServerAliveInterval=15"), QStringLiteral("-o"),
        QStringLiteral("ServerAliveCountMax=3"), QStringLiteral("-o"), QStringLiteral("TCPKeepAlive=yes"),
        QStringLiteral("-o"), QStringLiteral("ConnectTimeout=") + QString::number(sshConnectTimeoutSeconds),
        QStringLiteral("-N"), QStringLiteral("-L"),
        QString::number(localPort) + QStringLiteral(":127.0.0.1:") + QString::number(remotePort) };
    return CommandResolver::sshArguments(*parsed, identity.trimmed(), options, {});
}

bool RemotePortTunnel::canBindIPv4(quint16 port)
{
    return tryBind(AF_INET, port) == BindOutcome::bound;
}

bool RemotePortTunnel::canBindIPv6(quint16 port)
{
    const BindOutcome outcome = tryBind(AF_INET6, port);
    return outcome != BindOutcome::inUse && outcome != BindOutcome::failed;
}

quint16 RemotePortTunnel::findPort(std::optional<quint16> preferred, bool allowRandom)
{
    if (preferred && *preferred > 0 && canBindIPv4(*preferred) && canBindIPv6(*preferred))
        return *preferred;
    if (preferred && !allowRandom)
        throw tunnelError(
            5, QStringLiteral("Local port ") + QString::number(*preferred) + QStringLiteral(" is unavailable"));
    QTcpServer listener;
    if (!listener.listen(QHostAddress::LocalHost, 0))
        throw GatewayTransportError(
            QStringLiteral("QAbstractSocket"), int(listener.serverError()), listener.errorString());
    const quint16 port = listener.serverPort();
    listener.close();
    return port;
}

std::optional<int> RemotePortTunnel::resolveRemotePortOverride(
    const QString &sshHost, const std::optional<protocol::AnyCodable::Object> &root)
{
    if (!root)
        return std::nullopt;
    const auto member
        = [](const protocol::AnyCodable::Object &object, const char *key) -> const protocol::AnyCodable * {
        const auto it = object.find(QString::fromLatin1(key));
        return it == object.end() ? nullptr : &it->second;
    };
    const auto *gateway = member(*root, "gateway");
    if (!gateway || !gateway->isObject())
        return std::nullopt;
    const auto *remote = member(gateway->asObject(), "remote");
    if (!remote || !remote->isObject())
        return std::nullopt;
    const auto *url = member(remote->asObject(), "url");
    const auto text = url ? url->stringValue() : std::nullopt;
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    const QUrl parsed(text->trimmed(), QUrl::StrictMode);
    if (!parsed.isValid() || parsed.port() < 0 || parsed.host().trimmed().isEmpty())
        return std::nullopt;
    const QString sshKey = VantrelConfigFile::hostKey(sshHost);
    const QString urlKey = VantrelConfigFile::hostKey(parsed.host());
    if (sshKey.isEmpty() || urlKey.isEmpty())
        return std::nullopt;
    if (sshKey == urlKey)
        return parsed.port();
    tunnelLog().debug(
        QStringLiteral("remote url host mismatch sshHost=") + sshHost + QStringLiteral(" urlHost=") + parsed.host());
    return std::nullopt;
}

QCoro::Task<std::unique_ptr<RemotePortTunnel>> RemotePortTunnel::create(int remotePort,
    std::optional<quint16> preferredLocalPort, bool allowRemoteUrlOverride, bool allowRandomLocalPort, Options options)
{
    const ToolContext context = options.context();
    const CommandResolver::RemoteSettings settings = CommandResolver::connectionSettings(context);
    std::optional<CommandResolver::SSHParsedTarget> target;
    if (settings.mode == ConnectionMode::remote)
        target = CommandResolver::parseSSHTarget(settings.target);
    if (!target)
        throw tunnelError(3, QStringLiteral("Remote mode is not configured"));

    const quint16 localPort = findPort(preferredLocalPort, allowRandomLocalPort);

    const QString host = target->host.trimmed();
    int forwardPort = remotePort;
    std::optional<int> override;
    if (allowRemoteUrlOverride && remotePort == GatewayEnvironment::gatewayPort(context))
        override = resolveRemotePortOverride(host, context.configRoot());
    if (override) {
        forwardPort = *override;
        tunnelLog().info(QStringLiteral("ssh tunnel remote port override host=") + host + QStringLiteral(" port=")
            + QString::number(forwardPort));
    } else {
        tunnelLog().debug(QStringLiteral("ssh tunnel using default remote port host=") + host + QStringLiteral(" port=")
            + QString::number(remotePort));
    }

    auto *process = new QProcess;
    process->setProgram(options.sshProgram);
    process->setArguments(forwardArguments(settings.target, settings.identity, localPort, forwardPort));
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setChildProcessModifier(&resetSignalsInChild);
    std::unique_ptr<RemotePortTunnel> tunnel(new RemotePortTunnel(process, localPort, options));

    process->start(QIODevice::ReadOnly);
    const bool started = co_await qCoro(*process).waitForStarted();
    if (!started)
        throw tunnelError(1, QStringLiteral("ssh could not be started: ") + process->errorString());
    tunnel->m_pid = process->processId();

    // Up once the forward accepts a connection, which ssh opens only after its login. ssh that
    // exits meanwhile ends the wait at once with its reason.
    QElapsedTimer sinceLaunch;
    sinceLaunch.start();
    const auto failure = [&tunnel, process] {
        const QString text = utf8Text(tunnel->m_errors + process->readAllStandardError());
        return tunnelError(4,
            text.isEmpty() ? QStringLiteral("ssh tunnel exited immediately")
                           : QStringLiteral("ssh tunnel failed: ") + text);
    };
    for (;;) {
        if (process->state() == QProcess::NotRunning)
            throw failure();
        const bool accepting = co_await acceptsConnection(localPort, options.readyPoll * 10);
        if (process->state() == QProcess::NotRunning)
            throw failure();
        if (accepting)
            break;
        if (sinceLaunch.elapsed() >= options.loginLimit.count()) {
            const QString text = utf8Text(tunnel->m_errors + process->readAllStandardError());
            co_await tunnel->terminate();
            const QString limit = QStringLiteral("login took longer than ")
                + QString::number(options.loginLimit.count() / 1000.0) + QStringLiteral(" s");
            throw tunnelError(4,
                QStringLiteral("ssh tunnel failed: ") + limit
                    + (text.isEmpty() ? QString() : QStringLiteral(" (") + text + QStringLiteral(")")));
        }
        co_await qCoro(*process).waitForFinished(options.readyPoll);
    }
    tunnelLog().info(QStringLiteral("ssh tunnel forwarding localPort=") + QString::number(localPort)
        + QStringLiteral(" after ") + QString::number(sinceLaunch.elapsed()) + QStringLiteral(" ms"));

    tunnel->m_up = true;
    PortGuardian *guardian = options.portGuardian ? options.portGuardian : SharedInstance<PortGuardian>::current();
    if (guardian) {
        const ConnectionMode mode = CommandResolver::connectionSettings(options.context()).mode;
        guardian->record(localPort, qint32(tunnel->m_pid), options.sshProgram, mode);
    }
    co_return std::move(tunnel);
}

QCoro::Task<bool> RemotePortTunnel::acceptsConnection(quint16 port, std::chrono::milliseconds limit)
{
    if (port == 0)
        co_return false;
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    const bool connected = co_await qCoro(socket).waitForConnected(limit);
    socket.abort();
    co_return connected;
}

} // namespace vantrel
