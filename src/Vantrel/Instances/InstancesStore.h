#pragma once
// The connected instances that the instances pane shows: the gateway's presence table, one
// InstanceInfo per entry, in the gateway's order.
//
// One store for the whole process; whoever shows it starts it and stops it again (counted).
// While started it fetches "system-presence" at once and every 30 s, applies the presence list
// of each hello snapshot and "presence" event, and fetches again after a sequence gap. When the
// gateway lists nothing usable it shows a stand-in for this machine, probes the gateway's
// health and, when the probe answers, puts the gateway itself in front; statusMessage says
// which. A pushed node login ("node-connected", not in local mode) posts "Node connected" once
// per login, however often the pane is opened. Main thread only.

#include "Vantrel/Health/PresenceFacts.h"
#include "Vantrel/Instances/InstanceInfo.h"
#include "Vantrel/Support/TaskHandle.h"
#include "VantrelKit/Async/CancellationToken.h"
#include "VantrelKit/Gateway/GatewayPush.h"
#include "VantrelKit/Logging/Logger.h"

#include <QHash>
#include <QList>
#include <QObject>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace vantrel {

class GatewayConnection;
class PresenceBeacon;

class InstancesStore : public QObject
{
    Q_OBJECT
public:
    struct Dependencies
    {
        // Whose pushes to follow; unset: the shared gateway connection.
        GatewayConnection *connection = nullptr;
        // "system-presence" through the control channel; unset: the shared one.
        std::function<QCoro::Task<QByteArray>(QString method)> request;
        // "health" with a limit in seconds; unset: the shared control channel.
        std::function<QCoro::Task<QByteArray>(double timeoutSeconds)> health;
        // Where the "instances-refresh" beacon goes; unset: the shared reporter.
        PresenceBeacon *beacon = nullptr;
        // Posts a desktop notification; unset: the notification manager (active priority).
        std::function<void(const QString &title, const QString &body)> notify;
        PresenceFacts facts = PresenceFacts::live();
        // Milliseconds since 1970; unset: the system clock.
        std::function<double()> nowMs;
        std::chrono::milliseconds interval { 30000 };
        bool isPreview = false; // a store for a design shot: start() and stop() do nothing
    };

    explicit InstancesStore(Dependencies dependencies, QObject *parent = nullptr);
    ~InstancesStore() override;

    static InstancesStore *current();

    void start();
    void stop();
    bool isRunning() const { return bool(m_task); }
    // One fetch; never throws. A fetch while one runs returns at once.
    QCoro::Task<void> refresh();
    void handlePresenceEventPayload(const protocol::AnyCodable &payload);
    void handle(const GatewayPush &push);

    const QList<InstanceInfo> &instances() const { return m_instances; }
    const std::optional<QString> &lastError() const { return m_lastError; }
    const std::optional<QString> &statusMessage() const { return m_statusMessage; }
    bool isLoading() const { return m_isLoading; }
    bool isPreview() const { return m_deps.isPreview; }

    // Design shots and previews set what they show.
    void setInstances(QList<InstanceInfo> instances);
    void setLastError(std::optional<QString> error);
    void setStatusMessage(std::optional<QString> message);
    void setLoading(bool loading);

    static QList<InstanceInfo> normalizePresence(const QList<protocol::PresenceEntry> &entries);
    InstanceInfo localFallbackInstance(const QString &reason) const;
    // At most `limit` bytes as text for a log line: "<none>", "<empty>", or "<N bytes non-utf8>".
    static QString snippet(const std::optional<QByteArray> &data, int limit);

Q_SIGNALS:
    void changed();

private:
    void applyPresence(const QList<protocol::PresenceEntry> &entries);
    void notifyOnNodeLogin(const QList<InstanceInfo> &records);
    QCoro::Task<void> probeHealthIfNeeded(QString reason);
    QCoro::Task<void> consume(CancellationToken cancel);
    double nowMs() const;

    Dependencies m_deps;
    QList<InstanceInfo> m_instances;
    std::optional<QString> m_lastError;
    std::optional<QString> m_statusMessage;
    bool m_isLoading = false;
    TaskSlot m_task;
    std::optional<CancellationToken> m_eventCancel;
    int m_startCount = 0;
    QHash<QString, InstanceInfo> m_lastPresenceById;
    QHash<QString, double> m_lastLoginNotifiedAtMs;
    std::optional<QByteArray> m_lastPayload;
    Logger m_logger = Logger::make(QStringLiteral("instances"));
};

} // namespace vantrel
