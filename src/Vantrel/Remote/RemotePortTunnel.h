#pragma once
// One running ssh client that forwards a port on this machine's loopback to a port on the
// SSH host's loopback ("ssh -N -L local:127.0.0.1:remote"). Only the control tunnel manager
// creates and owns tunnels.
//
// ssh is started from an argument vector, never through a shell; the target comes from the
// connection settings through the SSH target parser, which refuses a user or host that
// could be read as an option, and "--" ends ssh's options before it. Host keys are checked
// (new hosts are accepted once and pinned, a changed key fails).
//
// A tunnel is up once its local port accepts a connection: ssh opens its forward only after
// it has logged in, and a login over a slow network or to a busy host takes seconds. Until
// then (within loginLimit) ssh is left alone to finish.
//
// Failures are thrown as GatewayTransportError in the domain "RemotePortTunnel":
// 3 "Remote mode is not configured", 4 "ssh tunnel failed: ..." / "ssh tunnel exited
// immediately", 5 "Local port N is unavailable"; a launch failure is code 1 with Qt's text.

#include "Vantrel/Gateway/ToolContext.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QProcess;

namespace vantrel {

class PortGuardian;

// ssh gives up by itself when the server has not answered its handshake within this time.
inline constexpr int sshConnectTimeoutSeconds = 20;
// The longest a login may take: ssh's own limit plus a margin for authentication. Past it
// ssh that still does not forward is stopped and the creation fails with the reason.
inline constexpr std::chrono::milliseconds sshLoginLimit { (sshConnectTimeoutSeconds + 10) * 1000 };

struct RemotePortTunnelOptions
{
    QString sshProgram = QStringLiteral("/usr/bin/ssh");
    std::function<ToolContext()> context = &ToolContext::current;
    // How long ssh may take to log in and open its forward.
    std::chrono::milliseconds loginLimit = sshLoginLimit;
    // Spacing of the checks whether the forward accepts connections yet.
    std::chrono::milliseconds readyPoll { 100 };
    // How long terminate() waits after SIGTERM before SIGKILL.
    std::chrono::milliseconds killGrace { 3000 };
    // Where tunnels are recorded; nullptr: the shared port guard, when there is one.
    PortGuardian *portGuardian = nullptr;
};

class RemotePortTunnel : public QObject
{
    Q_OBJECT
public:
    static constexpr char errorDomain[] = "RemotePortTunnel";

    using Options = RemotePortTunnelOptions;

    static QCoro::Task<std::unique_ptr<RemotePortTunnel>> create(int remotePort,
        std::optional<quint16> preferredLocalPort, bool allowRemoteUrlOverride, bool allowRandomLocalPort,
        Options options = {});

    // Sends SIGTERM when ssh still runs and reaps it in the background.
    ~RemotePortTunnel() override;

    // Stops ssh (SIGTERM, SIGKILL after the grace) and waits for it without blocking the
    // event loop; removes the port-guard record. Harmless when ssh has already exited.
    QCoro::Task<void> terminate();

    bool isRunning() const;
    qint64 processId() const { return m_pid; }
    quint16 localPort() const { return m_localPort; }
    // Why ssh ended (exit status and its last words), empty while it runs.
    QString exitReason() const;

    // Whether something accepts a TCP connection on 127.0.0.1 at the port within the limit;
    // a refusal answers at once.
    static QCoro::Task<bool> acceptsConnection(quint16 port, std::chrono::milliseconds limit);

    // ssh's arguments for a forward (everything after the program).
    static QStringList forwardArguments(
        const QString &target, const QString &identity, quint16 localPort, int remotePort);
    // The local port: the preferred one when free on 127.0.0.1 (and ::1 where IPv6 exists),
    // else a system-chosen one when allowed; throws code 5 otherwise.
    static quint16 findPort(std::optional<quint16> preferred, bool allowRandom);
    // Whether binding 127.0.0.1 / ::1 at the port works. A loopback without IPv6 (no address
    // family, no address) does not count against the port; only "address in use" does.
    static bool canBindIPv4(quint16 port);
    static bool canBindIPv6(quint16 port);
    // The port of gateway.remote.url when its host names the SSH host.
    static std::optional<int> resolveRemotePortOverride(
        const QString &sshHost, const std::optional<protocol::AnyCodable::Object> &root);

private:
    RemotePortTunnel(QProcess *process, quint16 localPort, Options options);
    void readStandardError();
    void removeRecord();

    QProcess *m_process = nullptr; // owned; handed to the reaper when dropped while running
    quint16 m_localPort = 0;
    qint64 m_pid = 0;
    Options m_options;
    QByteArray m_errors; // the tail of what ssh wrote to standard error (capped)
    bool m_up = false;
    bool m_recordRemoved = false;
};

} // namespace vantrel
