#include "Vantrel/Tasks/CronJobsStore.h"

#include "Vantrel/Connection/GatewayConnection.h"
#include "VantrelKit/Async/AsyncRace.h"
#include "VantrelKit/Async/Detached.h"
#include "VantrelKit/Gateway/GatewayErrors.h"
#include "VantrelKit/Lifetime/SharedInstance.h"
#include "VantrelKit/Logging/Logger.h"

namespace vantrel {

using protocol::AnyCodable;

namespace {

Logger cronLogger()
{
    return Logger::make(QStringLiteral("cron.ui"));
}

} // namespace

CronJobsStore::CronJobsStore(Dependencies dependencies, bool isPreview, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
    , m_isPreview(isPreview)
{
    Q_ASSERT(m_deps.connection);
    m_pollTimer.setInterval(m_deps.pollInterval);
    connect(&m_pollTimer, &QTimer::timeout, this,
        [this] { runDetached(refreshJobs(), QStringLiteral("Cron: refresh jobs")); });
    m_refreshTimer.setSingleShot(true);
    connect(&m_refreshTimer, &QTimer::timeout, this,
        [this] { runDetached(refreshJobs(), QStringLiteral("Cron: refresh jobs")); });
    m_runsTimer.setSingleShot(true);
    connect(&m_runsTimer, &QTimer::timeout, this,
        [this] { runDetached(refreshRuns(m_runsJobId, 200), QStringLiteral("Cron: refresh runs")); });
}

CronJobsStore::~CronJobsStore()
{
    *m_alive = false;
    if (m_listenToken)
        m_listenToken->cancel();
}

CronJobsStore &CronJobsStore::shared()
{
    return SharedInstance<CronJobsStore>::get();
}

// ---- properties ----

void CronJobsStore::setJobs(QList<CronJob> jobs)
{
    if (m_jobs == jobs)
        return;
    m_jobs = std::move(jobs);
    Q_EMIT jobsChanged();
}

void CronJobsStore::setSelectedJobId(const std::optional<QString> &id)
{
    if (m_selectedJobId == id)
        return;
    m_selectedJobId = id;
    Q_EMIT selectedJobIdChanged();
}

void CronJobsStore::setRunEntries(QList<CronRunLogEntry> entries)
{
    // Run entries have no equality of their own: compared by their JSON.
    const auto same = [](const QList<CronRunLogEntry> &a, const QList<CronRunLogEntry> &b) {
        if (a.size() != b.size())
            return false;
        for (qsizetype i = 0; i < a.size(); ++i)
            if (a[i].toJson() != b[i].toJson())
                return false;
        return true;
    };
    if (same(m_runEntries, entries))
        return;
    m_runEntries = std::move(entries);
    Q_EMIT runEntriesChanged();
}

void CronJobsStore::setIsLoadingJobs(bool value)
{
    if (m_isLoadingJobs == value)
        return;
    m_isLoadingJobs = value;
    Q_EMIT isLoadingJobsChanged();
}

void CronJobsStore::setIsLoadingRuns(bool value)
{
    if (m_isLoadingRuns == value)
        return;
    m_isLoadingRuns = value;
    Q_EMIT isLoadingRunsChanged();
}

void CronJobsStore::setLastError(const std::optional<QString> &error)
{
    if (m_lastError == error)
        return;
    m_lastError = error;
    Q_EMIT lastErrorChanged();
}

void CronJobsStore::setStatusMessage(const std::optional<QString> &message)
{
    if (m_statusMessage == message)
        return;
    m_statusMessage = message;
    Q_EMIT statusMessageChanged();
}

// ---- lifecycle ----

void CronJobsStore::start()
{
    if (m_isPreview || m_listenToken)
        return;
    m_listenToken = CancellationToken();
    runDetached(listen(*m_listenToken), QStringLiteral("Cron: follow gateway events"));
    m_pollTimer.start();
    Q_EMIT isStartedChanged();
    runDetached(refreshJobs(), QStringLiteral("Cron: refresh jobs"));
}

void CronJobsStore::stop()
{
    m_refreshTimer.stop();
    m_runsTimer.stop();
    m_pollTimer.stop();
    if (!m_listenToken)
        return;
    m_listenToken->cancel();
    m_listenToken.reset();
    Q_EMIT isStartedChanged();
}

QCoro::Task<void> CronJobsStore::listen(CancellationToken token)
{
    const auto alive = m_alive;
    GatewayConnection *connection = m_deps.connection;
    const auto resubscribeDelay = m_deps.resubscribeDelay;
    while (!token.isCancelled()) {
        BufferedStream<GatewayPush> stream = connection->subscribe(100);
        for (;;) {
            std::optional<GatewayPush> push = co_await stream.next(token);
            if (!push || token.isCancelled() || !*alive)
                break;
            handle(*push);
        }
        if (token.isCancelled() || !*alive)
            co_return;
        const bool waited = co_await AsyncRace::sleep(resubscribeDelay, token);
        if (!waited || !*alive)
            co_return;
    }
}

// ---- pushes ----

void CronJobsStore::handle(const GatewayPush &push)
{
    if (push.seqGap()) {
        scheduleRefresh(m_deps.gapRefreshDelay);
        return;
    }
    const protocol::EventFrame *frame = push.event();
    if (!frame || frame->event != QLatin1String("cron") || !frame->payload)
        return;
    const auto event = protocol::decode<CronEvent>(*frame->payload);
    if (!event)
        return;
    scheduleRefresh(m_deps.eventRefreshDelay);
    if (event->action != QLatin1String("finished"))
        return;
    if (m_selectedJobId && *m_selectedJobId == event->jobId)
        scheduleRunsRefresh(event->jobId, m_deps.runsRefreshDelay);
    postDesktopNotification(*event);
}

void CronJobsStore::scheduleRefresh(std::chrono::milliseconds delay)
{
    m_refreshTimer.start(delay);
}

void CronJobsStore::scheduleRunsRefresh(const QString &jobId, std::chrono::milliseconds delay)
{
    m_runsJobId = jobId;
    m_runsTimer.start(delay);
}

CronJobsStore::Notice CronJobsStore::noticeFor(const CronEvent &event) const
{
    QString label = QStringLiteral("Task");
    for (const CronJob &job : m_jobs) {
        if (job.id == event.jobId) {
            label = job.name.isEmpty() ? job.payload.text() : job.name;
            break;
        }
    }
    const bool failed = event.status == QStringLiteral("error");
    Notice notice;
    notice.title = failed ? QStringLiteral("Task failed") : QStringLiteral("Reminder");
    if (event.summary && !event.summary->isEmpty())
        notice.body = *event.summary;
    else if (failed && event.error && !event.error->isEmpty())
        notice.body = label + QStringLiteral(": ") + *event.error;
    else
        notice.body = label;
    return notice;
}

void CronJobsStore::postDesktopNotification(const CronEvent &event)
{
    const Notice notice = noticeFor(event);
    NotificationManager notifier = m_deps.makeNotifier();
    runDetached(
        [](NotificationManager manager, Notice n) -> QCoro::Task<void> {
            co_await manager.send(n.title, n.body, std::nullopt, NotificationPriority::active);
        }(std::move(notifier), notice),
        QStringLiteral("Cron: post a desktop notification"));
}

// ---- operations ----

QCoro::Task<void> CronJobsStore::refreshJobs()
{
    if (m_isLoadingJobs)
        co_return;
    const bool raised = m_jobs.isEmpty() && !m_lastError;
    if (raised)
        setIsLoadingJobs(true);
    const auto alive = m_alive;
    GatewayConnection *connection = m_deps.connection;

    std::optional<CronSchedulerStatus> status;
    try {
        status = co_await connection->cronStatus();
    } catch (...) {
        // The scheduler's status is optional: the list still loads.
    }
    if (!*alive)
        co_return;
    if (status) {
        if (m_schedulerEnabled != status->enabled) {
            m_schedulerEnabled = status->enabled;
            Q_EMIT schedulerEnabledChanged();
        }
        if (m_schedulerStorePath != status->storePath) {
            m_schedulerStorePath = status->storePath;
            Q_EMIT schedulerStorePathChanged();
        }
        if (m_schedulerNextWakeAtMs != status->nextWakeAtMs) {
            m_schedulerNextWakeAtMs = status->nextWakeAtMs;
            Q_EMIT schedulerNextWakeAtMsChanged();
        }
    }

    std::optional<QList<CronJob>> jobs;
    std::exception_ptr failure;
    try {
        jobs = co_await connection->cronList(true);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive)
        co_return;
    if (jobs) {
        const bool empty = jobs->isEmpty();
        setJobs(std::move(*jobs));
        setLastError(std::nullopt);
        setStatusMessage(empty ? std::optional<QString>(QStringLiteral("No cron jobs yet.")) : std::nullopt);
    } else {
        const QString description = GatewayErrors::describe(failure);
        cronLogger().error(QStringLiteral("cron.list failed ") + description);
        setLastError(description);
    }
    if (raised)
        setIsLoadingJobs(false);
}

QCoro::Task<void> CronJobsStore::refreshRuns(QString jobId, int limit)
{
    if (m_isLoadingRuns)
        co_return;
    setIsLoadingRuns(true);
    const auto alive = m_alive;
    GatewayConnection *connection = m_deps.connection;
    std::optional<QList<CronRunLogEntry>> entries;
    std::exception_ptr failure;
    try {
        entries = co_await connection->cronRuns(jobId, limit);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive)
        co_return;
    if (entries) {
        setRunEntries(std::move(*entries));
    } else {
        const QString description = GatewayErrors::describe(failure);
        cronLogger().error(QStringLiteral("cron.runs failed ") + description);
        setLastError(description);
    }
    setIsLoadingRuns(false);
}

QCoro::Task<void> CronJobsStore::removeJob(QString id)
{
    const auto alive = m_alive;
    GatewayConnection *connection = m_deps.connection;
    std::exception_ptr failure;
    try {
        co_await connection->cronRemove(id);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive)
        co_return;
    if (failure) {
        setLastError(GatewayErrors::describe(failure));
        co_return;
    }
    co_await refreshJobs();
    if (!*alive)
        co_return;
    if (m_selectedJobId == id) {
        setSelectedJobId(std::nullopt);
        setRunEntries({});
    }
}

QCoro::Task<void> CronJobsStore::setJobEnabled(QString id, bool enabled)
{
    const auto alive = m_alive;
    GatewayConnection *connection = m_deps.connection;
    AnyCodable::Object patch;
    patch.emplace(QStringLiteral("enabled"), enabled);
    std::exception_ptr failure;
    try {
        co_await connection->cronUpdate(id, std::move(patch));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive)
        co_return;
    if (failure) {
        setLastError(GatewayErrors::describe(failure));
        co_return;
    }
    co_await refreshJobs();
}

QCoro::Task<void> CronJobsStore::upsertJob(std::optional<QString> id, AnyCodable::Object payload)
{
    const auto alive = m_alive;
    GatewayConnection *connection = m_deps.connection;
    if (id)
        co_await connection->cronUpdate(*id, std::move(payload));
    else
        co_await connection->requestVoid(GatewayMethod::cronAdd, std::move(payload));
    if (!*alive)
        co_return;
    co_await refreshJobs();
}

} // namespace vantrel
