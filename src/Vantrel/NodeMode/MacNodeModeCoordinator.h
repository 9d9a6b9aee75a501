#pragma once
// Keeps this computer registered as a node of the gateway while the app runs. It owns the one
// node-role session and the one invoke dispatcher, and runs one loop that about once a second
// resolves the gateway endpoint, works out what the node offers (capabilities, commands,
// permission states) and asks the session to connect with them. The session keeps its open
// connection unless something changed, so a settings change re-registers the node within
// about a second; a switched camera or browser-control setting disconnects first. Failures
// back off from 1 s, doubling, to 10 s. While the app is paused no connection is attempted.
//
// A pass whose inputs read the same as before the last pass that connected (NodePassInputs),
// while that connection is still up, only waits: it would resolve, advertise and connect
// exactly as then. The cadence stays once a second.
//
// stop() ends the loop through its cancellation token and waits for it before disconnecting,
// so nothing reconnects afterwards. The developer's trace (GatewayDebugLog) gets the lines of
// passes that changed something; endpoints are traced without token or password.
//
// Threading: main thread only.

#include "Vantrel/Connection/GatewayEndpointState.h"
#include "Vantrel/NodeMode/MacNodeRuntime.h"
#include "Vantrel/NodeMode/NodePassInputs.h"
#include "Vantrel/Permissions/PermissionStatus.h"
#include "VantrelKit/Async/CancellationToken.h"
#include "VantrelKit/Gateway/GatewayNodeSession.h"
#include "VantrelKit/Security/GatewayTLSPinning.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <map>
#include <memory>

namespace vantrel {

class UserDefaults;

class MacNodeModeCoordinator : public QObject
{
    Q_OBJECT
public:
    using Sleep = std::function<QCoro::Task<void>(std::chrono::milliseconds, CancellationToken)>;

    struct Dependencies
    {
        MacNodeRuntime::Dependencies runtime;
        GatewayNodeSessionTimings sessionTimings;
        // The endpoint of the current connection mode; throws when it is not ready.
        std::function<QCoro::Task<GatewayEndpointConfig>()> requireConfig;
        // "vantrel.cameraEnabled", "vantrel.locationMode"; none: the standard defaults.
        std::shared_ptr<UserDefaults> defaults;
        std::function<bool()> isPaused;
        // The configuration's browser.enabled, read afresh (default true).
        std::function<bool()> browserControlEnabled;
        std::function<QCoro::Task<PermissionStatusMap>()> permissions;
        // The agent's main session key, asked after each connection.
        std::function<QCoro::Task<QString>()> mainSessionKey;
        // The pinning parameters of a "wss" endpoint (the operator connection's store).
        std::function<QCoro::Task<GatewayTLSParams>(QUrl)> tlsParams;
        // Hosts under this one use the system's trust only (the hosted gateway).
        std::function<QString()> hostedGatewayHost;
        std::function<void(const std::optional<QString> &)> setPreferredStableID;
        // What the pass depends on, read cheaply; none: it cannot tell, the pass runs in full.
        // Without it every pass runs in full.
        std::function<std::optional<NodePassInputs>()> passInputs;
        // Every wait of the loop; ends early when the token is cancelled.
        Sleep sleep;
        QString displayName;

        // The app's services: endpoint store, settings, state, permissions, connection.
        static Dependencies live();
    };

    static constexpr std::chrono::milliseconds passInterval { 1000 };
    static constexpr std::chrono::milliseconds maxRetryDelay { 10000 };
    static constexpr std::chrono::milliseconds switchPause { 200 };

    explicit MacNodeModeCoordinator(Dependencies dependencies, QObject *parent = nullptr);
    ~MacNodeModeCoordinator() override;

    static MacNodeModeCoordinator *shared();

    // Starts the loop unless it runs.
    void start();
    // Ends the loop, waits for it, then disconnects the session.
    QCoro::Task<void> stop();
    bool isRunning() const { return m_running; }
    void setPreferredGatewayStableID(const std::optional<QString> &stableID);

    QStringList currentCaps() const;
    static QStringList currentCommands(const QStringList &caps);
    QCoro::Task<std::map<QString, bool>> currentPermissions();
    QCoro::Task<std::optional<WebSocketSessionBox>> buildSessionBox(QUrl url);
    GatewayConnectOptions connectOptions(
        const QStringList &caps, const QStringList &commands, const std::map<QString, bool> &permissions) const;

    MacNodeRuntime &runtime() { return *m_runtime; }
    GatewayNodeSession &session() { return *m_session; }

Q_SIGNALS:
    // After each pass of the loop (tests count them).
    void passFinished();

private:
    QCoro::Task<void> run(CancellationToken token);
    // Whether the inputs read the same as before the last pass that connected, and that
    // connection is still up.
    bool unchangedSinceConnected(const std::optional<NodePassInputs> &inputs) const;
    // Forgets the inputs of the last connected pass: the next pass runs in full.
    void forgetConnectedInputs();
    // Removes the runtime's event sender, then disconnects the session.
    QCoro::Task<void> disconnectSession();
    bool cameraEnabled() const;
    bool browserEnabled() const;
    QCoro::Task<void> wait(std::chrono::milliseconds duration, const CancellationToken &token);
    void debugLog(const QString &message);
    static QCoro::Task<void> connected(QPointer<MacNodeModeCoordinator> self);
    static QCoro::Task<void> disconnected(QPointer<MacNodeModeCoordinator> self, QString reason);
    static QCoro::Task<BridgeInvokeResponse> invoke(QPointer<MacNodeModeCoordinator> self, BridgeInvokeRequest request);
    static QCoro::Task<void> sendEvent(
        QPointer<MacNodeModeCoordinator> self, QString event, std::optional<QString> payloadJSON);
    GatewayNodeSession::OnConnected onConnected();
    GatewayNodeSession::OnDisconnected onDisconnected();
    GatewayNodeSession::OnInvoke onInvoke();

    Dependencies m_deps;
    std::shared_ptr<UserDefaults> m_defaults;
    Logger m_logger;
    std::unique_ptr<MacNodeRuntime> m_runtime;
    std::unique_ptr<GatewayNodeSession> m_session;
    CancellationToken m_cancel;
    bool m_running = false;
    std::shared_ptr<AsyncPromise<bool>> m_loopEnded;
    QString m_lastPassTrace;
    std::optional<NodePassInputs> m_connectedInputs;
    // Grows at every loss or end of the session's connection, so that a pass during which the
    // connection went does not vouch for it.
    quint64 m_connectionEpoch = 0;
};

} // namespace vantrel
