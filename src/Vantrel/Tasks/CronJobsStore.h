#pragma once
// The app's one holder of the gateway scheduler's state: the jobs, the run history of one job
// and the scheduler's status.
//
// start() loads the jobs at once and then every `pollInterval`, and follows the connection's
// pushes: a "cron" event refreshes the jobs `eventRefreshDelay` later (a newer event moves that
// refresh), a lost-events gap `gapRefreshDelay` later; a finished run also posts a desktop
// notice and, for the selected job, reloads its runs `runsRefreshDelay` later. stop() ends all
// of it; the data stays. start() while started does nothing, so the Tasks tab and the main
// window may both call it.
//
// Operations never throw except upsertJob (the editor shows its error): a failure becomes
// lastError and the data is kept. Each property has its own change signal, emitted only when
// the value changed. Main thread only.

#include "Vantrel/Connection/CronModels.h"
#include "Vantrel/Shell/NotificationManager.h"
#include "VantrelKit/Async/CancellationToken.h"
#include "VantrelKit/Gateway/GatewayPush.h"
#include "VantrelProtocol/AnyCodable.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vantrel {

class GatewayConnection;

class CronJobsStore : public QObject
{
    Q_OBJECT
public:
    struct Dependencies
    {
        GatewayConnection *connection = nullptr;
        // Makes the notifier for each finished-run notice (the app's shared one by default).
        std::function<NotificationManager()> makeNotifier = [] { return NotificationManager(); };
        std::chrono::milliseconds pollInterval { 30000 };
        std::chrono::milliseconds eventRefreshDelay { 1000 };
        std::chrono::milliseconds gapRefreshDelay { 250 };
        std::chrono::milliseconds runsRefreshDelay { 800 };
        // After the push stream ends (the connection went away), the wait before listening again.
        std::chrono::milliseconds resubscribeDelay { 1000 };
    };

    // The Linux app has no design-time preview host; a preview store never starts.
    explicit CronJobsStore(Dependencies dependencies, bool isPreview = false, QObject *parent = nullptr);
    ~CronJobsStore() override;

    static CronJobsStore &shared();

    const QList<CronJob> &jobs() const { return m_jobs; }
    const std::optional<QString> &selectedJobId() const { return m_selectedJobId; }
    void setSelectedJobId(const std::optional<QString> &id);
    const QList<CronRunLogEntry> &runEntries() const { return m_runEntries; }
    const std::optional<bool> &schedulerEnabled() const { return m_schedulerEnabled; }
    const std::optional<QString> &schedulerStorePath() const { return m_schedulerStorePath; }
    const std::optional<qint64> &schedulerNextWakeAtMs() const { return m_schedulerNextWakeAtMs; }
    bool isLoadingJobs() const { return m_isLoadingJobs; }
    bool isLoadingRuns() const { return m_isLoadingRuns; }
    const std::optional<QString> &lastError() const { return m_lastError; }
    // The Tasks tab writes a failed run-now here.
    void setLastError(const std::optional<QString> &error);
    const std::optional<QString> &statusMessage() const { return m_statusMessage; }
    bool isPreview() const { return m_isPreview; }
    bool isStarted() const { return m_listenToken.has_value(); }
    GatewayConnection *connection() const { return m_deps.connection; }

    void start();
    void stop();

    QCoro::Task<void> refreshJobs();
    QCoro::Task<void> refreshRuns(QString jobId, int limit);
    QCoro::Task<void> removeJob(QString id);
    QCoro::Task<void> setJobEnabled(QString id, bool enabled);
    // "cron.update" with the payload as the patch when an id is given, else "cron.add" with the
    // payload as the parameters; then a refresh. A failed request is thrown unchanged.
    QCoro::Task<void> upsertJob(std::optional<QString> id, protocol::AnyCodable::Object payload);

    // The notice of a finished run: {title, body}. Public for tests.
    struct Notice
    {
        QString title;
        QString body;
    };
    Notice noticeFor(const CronEvent &event) const;

    // What a push does; the listener calls it for each push.
    void handle(const GatewayPush &push);

Q_SIGNALS:
    void jobsChanged();
    void selectedJobIdChanged();
    void runEntriesChanged();
    void schedulerEnabledChanged();
    void schedulerStorePathChanged();
    void schedulerNextWakeAtMsChanged();
    void isLoadingJobsChanged();
    void isLoadingRunsChanged();
    void lastErrorChanged();
    void statusMessageChanged();
    void isStartedChanged();

private:
    void setJobs(QList<CronJob> jobs);
    void setRunEntries(QList<CronRunLogEntry> entries);
    void setIsLoadingJobs(bool value);
    void setIsLoadingRuns(bool value);
    void setStatusMessage(const std::optional<QString> &message);
    void scheduleRefresh(std::chrono::milliseconds delay);
    void scheduleRunsRefresh(const QString &jobId, std::chrono::milliseconds delay);
    void postDesktopNotification(const CronEvent &event);
    QCoro::Task<void> listen(CancellationToken token);

    Dependencies m_deps;
    bool m_isPreview = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    QList<CronJob> m_jobs;
    std::optional<QString> m_selectedJobId;
    QList<CronRunLogEntry> m_runEntries;
    std::optional<bool> m_schedulerEnabled;
    std::optional<QString> m_schedulerStorePath;
    std::optional<qint64> m_schedulerNextWakeAtMs;
    bool m_isLoadingJobs = false;
    bool m_isLoadingRuns = false;
    std::optional<QString> m_lastError;
    std::optional<QString> m_statusMessage;

    std::optional<CancellationToken> m_listenToken;
    QTimer m_pollTimer;
    QTimer m_refreshTimer;
    QTimer m_runsTimer;
    QString m_runsJobId;
};

} // namespace vantrel
