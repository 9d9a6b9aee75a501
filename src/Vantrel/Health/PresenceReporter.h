#pragma once
// Keeps this machine in the gateway's presence list: a beacon ("system-event" with a one-line
// summary and the facts of PresenceFacts) when reporting starts ("launch"), every 180 s
// ("periodic"), and whenever a neighbour asks ("connect" after each link the control channel
// establishes, "instances-refresh" at the start of each instances fetch). It only sends; a
// failed beacon is logged and dropped, the next one is the next turn.
//
// A beacon tells the gateway the host name, the LAN address, the hardware model, the idle
// time, the connection mode and the app's version. Main thread only.

#include "Vantrel/Connection/PresenceBeacon.h"
#include "Vantrel/Health/PresenceFacts.h"
#include "Vantrel/Support/TaskHandle.h"
#include "VantrelKit/Logging/Logger.h"
#include "VantrelProtocol/AnyCodable.h"

#include <QObject>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>

namespace vantrel {

class PresenceReporter : public QObject, public PresenceBeacon
{
    Q_OBJECT
public:
    using Object = protocol::AnyCodable::Object;

    struct Dependencies
    {
        // Sends "system-event"; unset: the shared control channel.
        std::function<QCoro::Task<void>(QString text, Object params)> send;
        // The raw connection mode ("unconfigured", "local", "cloud", "remote"); unset: the app's.
        std::function<QString()> mode;
        std::function<QString()> instanceId; // unset: this installation's instance id
        PresenceFacts facts = PresenceFacts::live();
        std::chrono::milliseconds interval { 180000 };
    };

    explicit PresenceReporter(Dependencies dependencies, QObject *parent = nullptr);
    ~PresenceReporter() override;

    // The beacon loop: "launch" at once, then "periodic". A second start() changes nothing.
    void start();
    void stop();
    bool isRunning() const { return bool(m_task); }
    // One beacon in the background.
    void sendImmediate(const QString &reason) override;

    // The beacon's parameters and summary text, as they would be sent now.
    struct Beacon
    {
        QString text;
        Object params;
    };
    Beacon compose(const QString &reason) const;
    static QString composeSummary(const QString &host, const QString &ip, const QString &version,
        std::optional<qint64> lastInputSeconds, const QString &mode, const QString &reason);

private:
    QCoro::Task<void> push(QString reason);

    Dependencies m_deps;
    QString m_instanceId;
    TaskSlot m_task;
    Logger m_logger = Logger::make(QStringLiteral("presence"));
};

} // namespace vantrel
