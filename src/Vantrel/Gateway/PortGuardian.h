#pragma once
// Watches the gateway's TCP port: lists who listens there (lsof, ps, /proc), clears
// listeners that do not belong in the current connection mode, diagnoses the port for the
// debug settings, describes the first listener, and keeps the records of processes the app
// itself started on local ports. Nothing here throws; failures end in a value or a log line.
//
// A sweep never signals a listener that answers as a gateway, nor a process of another
// user, whatever its name. A late answer is not a "no": a listener that has not answered
// within the probe's limit, or whose command line could not be read in time, is kept, and
// nothing is signalled at all while the app runs attach-only. Sweeps run one at a time; a
// sweep asked for while one of the same mode and port runs waits for that one instead of
// repeating it, and one for another mode or port runs after it.
//
// Probes own their sockets through the guardian (freed from the event loop, never from inside
// their own signals), so a late answer reaches only objects that are still alive.

#include "Vantrel/Gateway/ConnectionMode.h"
#include "VantrelKit/Async/AsyncPromise.h"
#include "VantrelKit/Logging/Logger.h"
#include "VantrelProtocol/RecordCoding.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace vantrel {

class ProcessRunner;

class PortGuardian : public QObject
{
    Q_OBJECT
public:
    struct Record
    {
        qint64 port = 0;
        qint64 pid = 0;
        QString command;
        QString mode;
        double timestamp = 0;
        VANTREL_RECORD(Record, VANTREL_FIELD("port", port), VANTREL_FIELD("pid", pid),
            VANTREL_FIELD("command", command), VANTREL_FIELD("mode", mode), VANTREL_FIELD("timestamp", timestamp))
    };

    struct Listener
    {
        qint32 pid = 0;
        QString command;
        QString fullCommand;
        std::optional<QString> user;
        bool fullCommandTimedOut = false; // ps did not answer in time: the line is unknown
    };

    struct ReportListener
    {
        qint32 pid = 0;
        QString command;
        QString fullCommand;
        std::optional<QString> user;
        bool expected = false;
    };

    struct PortReport
    {
        enum class Status { ok, missing, interference };
        int port = 0;
        QString expected;
        Status status = Status::missing;
        QString text;
        QList<ReportListener> offenders; // interference only
        QList<ReportListener> listeners;
    };

    struct Descriptor
    {
        qint32 pid = 0;
        QString command;
        std::optional<QString> executablePath;
    };

    struct Options
    {
        ProcessRunner *runner = nullptr; // nullptr: the system runner
        QString recordsPath; // empty: $XDG_DATA_HOME/Vantrel/port-guard.json
        std::function<int()> gatewayPort;
        // Whether what listens on the port answers as a gateway: true, false when it answered
        // and is not one, absent when no answer came in time. Default: an HTTP answer or a
        // WebSocket "connect.challenge" on loopback.
        std::function<QCoro::Task<std::optional<bool>>(int port)> answersAsGateway;
        // While true, sweeps only report: the app attaches to what it finds and signals nothing.
        // Default: the attach-only marker exists.
        std::function<bool()> attachOnly;
        // The real user id owning a process, absent when unknown.
        std::function<std::optional<uint>(qint32 pid)> processOwner;
        std::optional<uint> currentUser; // default: getuid()
        std::chrono::milliseconds lsofTimeout { 5000 };
        std::chrono::milliseconds psTimeout { 10000 };
        std::chrono::milliseconds killTimeout { 2000 };
        std::chrono::milliseconds probeTimeout { 2000 };
        std::function<void(LogLevel, const QString &)> logTap; // tests read the log through it
    };

    explicit PortGuardian(Options options, QObject *parent = nullptr);
    static PortGuardian &shared();

    QCoro::Task<void> sweep(ConnectionMode mode);
    void record(int port, qint32 pid, const QString &command, ConnectionMode mode);
    void removeRecord(qint32 pid);
    QCoro::Task<std::optional<Descriptor>> describe(int port);
    QCoro::Task<QList<PortReport>> diagnose(ConnectionMode mode);
    QCoro::Task<bool> probeGatewayHealth(int port, double timeoutSeconds);
    // Whether a WebSocket server on loopback greets a new connection with "connect.challenge".
    QCoro::Task<bool> probeGatewayChallenge(int port, double timeoutSeconds);
    QCoro::Task<bool> isListening(int port, std::optional<qint32> pid = std::nullopt);
    // The same probes, telling "no answer in time" (absent) apart from "answered: no" (false).
    QCoro::Task<std::optional<bool>> httpAnswer(int port, double timeoutSeconds);
    QCoro::Task<std::optional<bool>> challengeAnswer(int port, double timeoutSeconds);
    // Whether the process listens on the TCP port; nothing when the check cannot run (lsof
    // missing, failing or too slow), which says neither yes nor no.
    QCoro::Task<std::optional<bool>> listeningState(int port, qint32 pid);

    const QList<Record> &records() const { return m_records; }
    QString recordsPath() const { return m_options.recordsPath; }

    // lsof -F output into listeners (fullCommand empty; filled by the caller).
    static QList<Listener> parseListeners(const QString &text);
    static PortReport buildReport(int port, const QList<Listener> &listeners, ConnectionMode mode,
        std::optional<bool> tunnelHealthy, int gatewayPort);
    static std::optional<uint> readProcessOwner(qint32 pid);
    static std::optional<QString> executablePath(qint32 pid);

private:
    QCoro::Task<QList<Listener>> listeners(int port);
    QCoro::Task<QList<Listener>> readListeners(int port);
    static QStringList lsofCommand(const QString &lsof, int port);
    QCoro::Task<std::optional<QString>> readFullCommand(qint32 pid);
    QCoro::Task<void> sweepOnce(ConnectionMode mode, int gatewayPort);
    QCoro::Task<bool> terminate(qint32 pid);
    QNetworkAccessManager &network();
    void log(LogLevel level, const QString &message) const;
    void writeRecords() const;
    int currentGatewayPort() const;

    Options m_options;
    Logger m_logger;
    QList<Record> m_records;
    // lsof runs in flight, by port; a caller asking meanwhile waits for the same answer.
    QHash<int, std::shared_ptr<AsyncPromise<QList<Listener>>>> m_pendingListeners;
    // The end of the sweep under way, if any: later requests wait for it.
    std::shared_ptr<AsyncPromise<bool>> m_sweepEnd;
    // What the sweep that ended last swept.
    struct SweptPort
    {
        ConnectionMode mode;
        int port = 0;
    };
    std::optional<SweptPort> m_lastSweep;
    QNetworkAccessManager *m_network = nullptr; // a child, made on first use
};

} // namespace vantrel
