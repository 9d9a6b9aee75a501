#pragma once
// The owner of the SSH control tunnel: the one RemotePortTunnel that carries the app's
// gateway connection in remote mode. It reuses a tunnel that still listens, replaces one
// whose ssh has gone deaf (restarts at least restartBackoff apart), adopts an ssh listener
// that an earlier run of the app left on the gateway port, and ends the tunnel on request.
// Installed at launch as the shared RemoteTunnelManaging (callers use
// RemoteTunnelManager::shared()).
//
// Single flight: overlapping ensureControlTunnel() calls wait for the one in progress and
// share its outcome. A tunnel is replaced only when it is known dead: its ssh ended, or its
// port refuses a connection (ssh is past its login by then). A listener check that cannot
// run says nothing, and the port's answer decides. A listener is adopted only when its program is ssh and its pid is in
// the port guard's records of processes this app started; anything else on the port makes
// the port unavailable. Runs on the main thread; errors are thrown as GatewayTransportError
// (domain "RemoteTunnel", or the tunnel's own).

#include "Vantrel/Connection/RemoteTunnelManager.h"
#include "Vantrel/Gateway/PortGuardian.h"
#include "Vantrel/Remote/RemotePortTunnel.h"
#include "VantrelKit/Async/AsyncPromise.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vantrel {

struct SSHControlTunnelDependencies
{
    std::function<ToolContext()> context = &ToolContext::current;
    RemotePortTunnel::Options tunnel;
    // Whether the process listens on the TCP port, nothing when that cannot be told;
    // default: the shared port guard.
    std::function<QCoro::Task<std::optional<bool>>(int port, qint32 pid)> isListening;
    // How long a connection to the tunnel's port may take to be accepted when the listener
    // check says nothing or no.
    std::chrono::milliseconds acceptLimit { 2000 };
    // The first listener on the port; default: the shared port guard.
    std::function<QCoro::Task<std::optional<PortGuardian::Descriptor>>(int port)> describe;
    // Whether the app itself recorded this pid as a process it started; default: the
    // shared port guard's records.
    std::function<bool(qint32 pid)> isOwnProcess;
    std::chrono::milliseconds restartBackoff { 2000 };
};

class SSHControlTunnelManager : public QObject, public RemoteTunnelManaging
{
    Q_OBJECT
public:
    using Dependencies = SSHControlTunnelDependencies;

    explicit SSHControlTunnelManager(Dependencies deps = {}, QObject *parent = nullptr);
    ~SSHControlTunnelManager() override;

    QCoro::Task<std::optional<quint16>> controlTunnelPortIfRunning() override;
    QCoro::Task<quint16> ensureControlTunnel() override;
    QCoro::Task<void> stopAll() override;

    bool restartInFlight() const { return m_restartInFlight; }
    const RemotePortTunnel *controlTunnel() const { return m_controlTunnel.get(); }

    // ssh by name (command or executable file name exactly "ssh").
    static bool isSshProcess(const PortGuardian::Descriptor &descriptor);

private:
    QCoro::Task<quint16> ensureOnce();
    QCoro::Task<std::optional<quint16>> reuseCheck(int port);
    std::optional<int> usablePort() const;
    void beginRestart();
    void endRestart();
    QCoro::Task<void> waitForRestartBackoffIfNeeded();

    Dependencies m_deps;
    std::unique_ptr<RemotePortTunnel> m_controlTunnel;
    std::shared_ptr<AsyncPromise<quint16>> m_inFlight;
    bool m_restartInFlight = false;
    std::optional<std::chrono::steady_clock::time_point> m_lastRestartAt;
    quint64 m_generation = 0; // bumped by stopAll(): a creation it overlapped is ended
    qint64 m_reportedExit = 0; // pid of the ended ssh already logged
};

} // namespace vantrel
