#pragma once
// The application's view of its link to the gateway.
//
// It owns no socket: every call goes through the shared GatewayConnection. It adds one
// observable link state for the whole interface (disconnected, connecting, connected, degraded
// with a user-facing reason), the operations that (re)establish the link and prove it with a
// "health" call, a self-healing rule (a drop or a new degraded reason starts at most one
// recovery, and starts are at least 10 s apart; there is no periodic retry), a request entry
// that keeps the state in step with every call made through it, and two facts for settings:
// the round-trip time of the last health call and the credential the link authenticated with.
// It is also the general listener for pushed events nobody else owns: hello snapshots,
// "agent" activity, "heartbeat" and "shutdown".
//
// Main thread only; coroutines interleave at their waits. The request operations throw
// ControlChannelError::badResponse with the same text they put into the degraded state;
// configure(Mode) throws only the remote tunnel's error; the other operations never throw.

#include "Vantrel/Connection/ConnectionMessages.h"
#include "Vantrel/Connection/ControlAgentEvent.h"
#include "Vantrel/Connection/ControlChannelError.h"
#include "Vantrel/Connection/ControlHeartbeatEvent.h"
#include "Vantrel/Support/ConnectionMode.h"
#include "VantrelKit/Async/BufferedStream.h"
#include "VantrelKit/Async/CancellationToken.h"
#include "VantrelKit/Gateway/GatewayPush.h"
#include "VantrelKit/Logging/Logger.h"
#include "VantrelProtocol/AnyCodable.h"

#include <QObject>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace vantrel {

class AgentEventSink;
class CanvasDebugStatus;
class GatewayConnection;
class PresenceBeacon;
class WorkActivitySink;

class ControlChannel : public QObject
{
    Q_OBJECT
public:
    using Object = protocol::AnyCodable::Object;

    struct ConnectionState
    {
        enum class Kind { disconnected, connecting, connected, degraded };
        Kind kind = Kind::disconnected;
        QString reason; // the user-facing text of degraded; empty otherwise

        static ConnectionState disconnected() { return { Kind::disconnected, {} }; }
        static ConnectionState connecting() { return { Kind::connecting, {} }; }
        static ConnectionState connected() { return { Kind::connected, {} }; }
        static ConnectionState degraded(QString reason) { return { Kind::degraded, std::move(reason) }; }
        friend bool operator==(const ConnectionState &, const ConnectionState &) = default;
    };

    // Where configure(Mode) points the link. Not an aggregate on purpose (docs/coroutines.md,
    // rule 3).
    struct Mode
    {
        enum class Kind { local, remote };
        Mode(Kind k, QString t, QString i)
            : kind(k)
            , target(std::move(t))
            , identity(std::move(i))
        {
        }
        Kind kind = Kind::local;
        QString target; // remote: the SSH target, possibly empty
        QString identity; // remote: the SSH identity file, possibly empty

        static Mode local() { return Mode(Kind::local, {}, {}); }
        static Mode remote(QString target, QString identity)
        {
            return Mode(Kind::remote, std::move(target), std::move(identity));
        }
    };

    // What the channel reaches; unset members take the live implementation.
    struct Dependencies
    {
        GatewayConnection *connection = nullptr;
        // The application state's connection mode (decides what a recovery repairs).
        std::function<ConnectionMode()> connectionMode;
        std::function<QCoro::Task<quint16>()> ensureRemoteControlTunnel;
        // The port and remote flag the user-facing texts and the auth label depend on.
        ConnectionMessages::Context messages;
        // A monotonic clock in milliseconds, for the spacing of recoveries.
        std::function<qint64()> nowMs;
        std::chrono::milliseconds recoverySpacing { 10000 };
        int establishTimeoutMs = 5000;
        // Neighbours; nullptr means their shared instance at the time of the call.
        AgentEventSink *agentEvents = nullptr;
        WorkActivitySink *workActivity = nullptr;
        PresenceBeacon *presence = nullptr;
        CanvasDebugStatus *canvas = nullptr;
    };

    // The name under which the heartbeat is announced inside the app (see controlHeartbeat()).
    static constexpr const char *heartbeatNotificationName = "vantrel.control.heartbeat";

    explicit ControlChannel(Dependencies dependencies, QObject *parent = nullptr);
    ~ControlChannel() override;

    // The application's one channel, over the shared gateway connection and app state.
    static ControlChannel &shared();

    // (Re)establishes the link to the local gateway. Never throws.
    QCoro::Task<void> configure();
    // Local: as configure(). Remote: makes sure the SSH control tunnel runs, then refreshes;
    // a tunnel failure degrades the state with its description and is rethrown.
    QCoro::Task<void> configure(Mode mode);
    // Shuts the gateway connection down and clears the published facts.
    QCoro::Task<void> disconnect();
    // Reconnects to whatever endpoint is current and records the outcome. Never throws.
    QCoro::Task<void> refreshEndpoint(QString reason);

    // One request through the shared connection; the payload bytes, or badResponse. A gateway
    // that answers it lacks the method has answered over a working link: that failure marks
    // the link connected, not degraded, and still throws badResponse with the usual text.
    // `cancel` goes to the connection, whose retries it ends with CancelledError: that leaves
    // the state alone.
    QCoro::Task<QByteArray> request(QString method, std::optional<Object> params = std::nullopt,
        std::optional<double> timeoutMs = std::nullopt, std::optional<CancellationToken> cancel = std::nullopt);
    // "health" with an optional limit in seconds (15 s when absent); records the round trip.
    QCoro::Task<QByteArray> health(std::optional<double> timeoutSeconds = std::nullopt);
    // The gateway's last heartbeat, or nothing. A payload that does not decode throws
    // GatewayDecodingError and leaves the state connected.
    QCoro::Task<std::optional<ControlHeartbeatEvent>> lastHeartbeat();
    // "system-event" with `params` and "text" set to `text`; the answer is dropped.
    QCoro::Task<void> sendSystemEvent(QString text, Object params = {});

    const ConnectionState &state() const { return m_state; }
    std::optional<double> lastPingMs() const { return m_lastPingMs; }
    const std::optional<QString> &authSourceLabel() const { return m_authSourceLabel; }
    // Whether a recovery is running now.
    bool isRecovering() const { return m_recovering; }

    // Tool arguments as an object of JSON values: objects pass, anything else is nothing.
    static std::optional<Object> bridgeToProtocolArgs(const protocol::AnyCodable *value);

Q_SIGNALS:
    // Only on real changes.
    void stateChanged();
    void lastPingMsChanged();
    void authSourceLabelChanged();
    // A pushed heartbeat, as the JSON encoding of its ControlHeartbeatEvent.
    void controlHeartbeat(const QByteArray &json);
    void recoveryFinished();

private:
    GatewayConnection &connection() const;
    AgentEventSink &agentEvents() const;
    WorkActivitySink &workActivity() const;
    PresenceBeacon &presence() const;
    CanvasDebugStatus &canvas() const;
    QString friendly(const std::exception_ptr &error) const;

    void setState(ConnectionState next);
    void setLastPingMs(std::optional<double> value);
    void setAuthSourceLabel(std::optional<QString> value);
    void scheduleRecovery(const QString &reason);
    QCoro::Task<void> runRecovery(QString reason);
    QCoro::Task<void> establishGatewayConnection(int timeoutMs);
    void refreshAuthSourceLabel();

    void startEventStream();
    QCoro::Task<void> consumeEvents(BufferedStream<GatewayPush> stream, CancellationToken cancel);
    void handle(const GatewayPush &push);
    void routeWorkActivity(const ControlAgentEvent &event);

    Dependencies m_deps;
    GatewayConnection *m_connection = nullptr;
    ConnectionState m_state;
    std::optional<double> m_lastPingMs;
    std::optional<QString> m_authSourceLabel;
    Logger m_logger = Logger::make(QStringLiteral("control"));
    CancellationToken m_eventCancel;
    bool m_recovering = false;
    std::optional<qint64> m_lastRecoveryAt;
};

} // namespace vantrel
