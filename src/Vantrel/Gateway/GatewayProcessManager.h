#pragma once
// The app's wish to have a local gateway, and how that wish stands. The app never spawns
// the gateway itself: it attaches to one that answers "health" on the configured port, and
// only when nothing listens there has the command-line tool install the per-user service,
// then polls "health" until it answers or a deadline passes. Keeps a capped log of its
// steps and of the service's log file, the last environment check and the last failure.
//
// Main thread only. Nothing throws: every failure ends in a status, a text and a log line.
// A stop() that arrives while an attempt is in flight wins: each attempt carries a number,
// and a superseded attempt never assigns a final status. Changes of the service are
// serialised, so an uninstall is never overtaken by an install still in flight.

#include "Vantrel/Gateway/GatewayEnvironment.h"
#include "Vantrel/Gateway/GatewayHealthProbe.h"
#include "Vantrel/Gateway/GatewayProcessStatus.h"
#include "Vantrel/Gateway/HealthSnapshot.h"
#include "Vantrel/Gateway/PortGuardian.h"
#include "VantrelKit/Logging/Logger.h"

#include <QObject>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace vantrel {

class GatewayProcessManager : public QObject
{
    Q_OBJECT
public:
    using Status = GatewayProcessStatus;
    enum class ControlChannelState { disconnected, connecting, connected, degraded };

    // Every outside party, replaceable by tests; unset members take the live implementation.
    struct Dependencies
    {
        std::function<ToolContext()> context;
        GatewayHealthProbe *probe = nullptr; // required outside tests of the log alone
        std::function<QCoro::Task<std::optional<PortGuardian::Descriptor>>(int port)> describePort;
        std::function<QCoro::Task<GatewayEnvironmentStatus>(ToolContext)> checkEnvironment;
        std::function<QCoro::Task<GatewayCommandResolution>(ToolContext)> resolveGatewayCommand;
        std::function<QCoro::Task<std::optional<QString>>(ToolContext, bool enabled, QString bundlePath, int port)>
            setJobEnabled;
        std::function<QCoro::Task<std::optional<bool>>(ToolContext)> readDaemonLoaded;
        std::function<ControlChannelState()> controlChannelState;
        std::function<void()> configureControlChannel;
        QStringList commandLineArguments; // default: the app's own
        QString bundlePath; // default: the app's executable
        std::function<qint64()> nowMs; // a monotonic clock

        std::chrono::milliseconds attachProbeTimeout { 2000 };
        std::chrono::milliseconds attachRetrySpacing { 250 };
        std::chrono::milliseconds launchProbeTimeout { 1500 };
        std::chrono::milliseconds launchPollSpacing { 400 };
        std::chrono::milliseconds launchDeadline { 6000 };
        std::chrono::milliseconds readyProbeTimeout { 1500 };
        std::chrono::milliseconds readyPollSpacing { 300 };
        std::chrono::milliseconds environmentRefreshMinInterval { 30000 };
    };

    static constexpr qsizetype logLimit = 20000;

    explicit GatewayProcessManager(Dependencies dependencies, QObject *parent = nullptr);
    static GatewayProcessManager &shared();
    // The app sets the shared instance's probe once its gateway connection exists.
    void setHealthProbe(GatewayHealthProbe *probe) { m_deps.probe = probe; }
    // ... and the control channel it refreshes once the gateway is up.
    void setControlChannelHooks(std::function<ControlChannelState()> state, std::function<void()> configure)
    {
        m_deps.controlChannelState = std::move(state);
        m_deps.configureControlChannel = std::move(configure);
    }

    void setActive(bool active);
    void startIfNeeded();
    void stop();
    QCoro::Task<void> ensureLaunchAgentEnabledIfNeeded();
    QCoro::Task<bool> waitForGatewayReady(double timeoutSeconds);
    void clearLastFailure();
    void clearLog();
    void refreshEnvironmentStatus(bool force);
    void refreshLog();

    const Status &status() const { return m_status; }
    const QString &log() const { return m_log; }
    const GatewayEnvironmentStatus &environmentStatus() const { return m_environmentStatus; }
    const std::optional<QString> &existingGatewayDetails() const { return m_existingGatewayDetails; }
    const std::optional<QString> &lastFailureReason() const { return m_lastFailureReason; }
    bool desiredActive() const { return m_desiredActive; }

    // For tests: resolves when the job changes and attempts started so far have ended.
    QCoro::Task<void> settled();

    // Texts shown to the user, public for tests.
    static QString describe(const PortGuardian::Descriptor &instance);
    static QString describe(
        const std::optional<QString> &listener, int port, const std::optional<HealthSnapshot> &snap);
    static bool isGatewayAuthFailure(const GatewayHealthProbeResult &failure);
    static QString describeAttachFailure(
        const GatewayHealthProbeResult &failure, int port, const std::optional<PortGuardian::Descriptor> &instance);
    // The last `count` user-perceived characters.
    static QString lastCharacters(const QString &text, qsizetype count);

Q_SIGNALS:
    void statusChanged();
    // Every assignment of the status, changed or not: the canvas debug overlay follows it.
    void statusAssigned();
    void logChanged();
    void environmentStatusChanged();
    void existingGatewayDetailsChanged();
    void lastFailureReasonChanged();
    void jobChangeIdle();
    void workIdle();

private:
    ToolContext context() const;
    ConnectionMode connectionMode() const;
    void setStatus(Status status);
    void setLog(QString log);
    void setEnvironmentStatus(GatewayEnvironmentStatus status);
    void setExistingGatewayDetails(std::optional<QString> details);
    void setLastFailureReason(std::optional<QString> reason);
    void appendLog(const QString &chunk);
    void refreshControlChannelIfNeeded(const QString &reason);
    bool isCurrent(quint64 attempt) const { return attempt == m_attempt && m_desiredActive; }
    QCoro::Task<GatewayHealthProbeResult> probe(std::chrono::milliseconds timeout);
    QCoro::Task<std::optional<QString>> changeJob(bool enabled, int port);
    QCoro::Task<void> runAttempt(quint64 attempt);
    QCoro::Task<bool> attachExistingGatewayIfAvailable(quint64 attempt);
    QCoro::Task<void> enableLaunchdGateway(quint64 attempt);
    QCoro::Task<void> runEnvironmentCheck();
    QCoro::Task<void> readLogFile(QString path);
    QCoro::Task<void> disableJob(QString bundlePath);
    void beginWork() { ++m_work; }
    void endWork();

    Dependencies m_deps;
    Logger m_logger;
    Status m_status;
    QString m_log;
    GatewayEnvironmentStatus m_environmentStatus;
    std::optional<QString> m_existingGatewayDetails;
    std::optional<QString> m_lastFailureReason;
    bool m_desiredActive = false;
    quint64 m_attempt = 0;
    int m_environmentChecks = 0;
    std::optional<qint64> m_lastEnvironmentRefresh;
    bool m_logRefreshing = false;
    bool m_jobBusy = false;
    int m_work = 0;
};

} // namespace vantrel
