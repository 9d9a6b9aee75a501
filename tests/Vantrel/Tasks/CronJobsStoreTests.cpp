// The task store against the development gateway's scheduler over loopback: loading, pushed
// "cron" events, finished-run notices (through a recording notifier), writes and failures.

#include "DevGatewayCronHandlers.h"
#include "Vantrel/Platform/DesktopNotifier.h"
#include "Vantrel/Tasks/CronJobsStore.h"
#include "VantrelProtocol/Json.h"

#include "../StatusItem/DevGatewayFixture.h"

using namespace vantrel;
using protocol::AnyCodable;
using test::runTask;
using test::runVoidTask;
using test::waitUntil;

namespace {

// The desktop's notification service cannot be reached here: posts are recorded instead.
class RecordingNotifier : public DesktopNotifier
{
public:
    QCoro::Task<bool> post(DesktopNotificationRequest request) override
    {
        posted.append(std::move(request));
        co_return true;
    }
    QList<DesktopNotificationRequest> posted;
};

AnyCodable cronJson(const char *text)
{
    return *protocol::Json::parse(QByteArrayView(text));
}

AnyCodable::Object reminder(const QString &name, const QString &text)
{
    return { { QStringLiteral("name"), name },
        { QStringLiteral("schedule"), cronJson(R"({"kind":"every","everyMs":3600000})") },
        { QStringLiteral("sessionTarget"), QStringLiteral("main") },
        { QStringLiteral("wakeMode"), QStringLiteral("now") },
        { QStringLiteral("payload"),
            AnyCodable::Object {
                { QStringLiteral("kind"), QStringLiteral("systemEvent") }, { QStringLiteral("text"), text } } } };
}

class CronJobsStoreOnGateway : public test::DevGatewayFixture
{
protected:
    void SetUp() override
    {
        DevGatewayFixture::SetUp();
        gateway->state().cronRunDurationMs = 5;
    }

    std::unique_ptr<CronJobsStore> makeStore(bool preview = false)
    {
        CronJobsStore::Dependencies deps;
        deps.connection = connection.get();
        deps.makeNotifier = [notifier = notifier] { return NotificationManager(notifier, {}); };
        deps.eventRefreshDelay = std::chrono::milliseconds(20);
        deps.gapRefreshDelay = std::chrono::milliseconds(5);
        deps.runsRefreshDelay = std::chrono::milliseconds(10);
        deps.resubscribeDelay = std::chrono::milliseconds(10);
        return std::make_unique<CronJobsStore>(std::move(deps), preview);
    }

    QString addJob(const AnyCodable::Object &job)
    {
        const auto reply = devgateway::cron::cronAdd(gateway->state(), AnyCodable(job));
        const auto *added = std::get_if<AnyCodable>(&reply);
        EXPECT_TRUE(added);
        return added ? added->find(QStringLiteral("id"))->asString() : QString();
    }

    std::shared_ptr<RecordingNotifier> notifier = std::make_shared<RecordingNotifier>();
};

} // namespace

TEST_F(CronJobsStoreOnGateway, StartingLoadsStatusAndJobsOnce)
{
    auto store = makeStore();
    QList<bool> loading;
    QObject::connect(store.get(), &CronJobsStore::isLoadingJobsChanged, store.get(),
        [&] { loading.append(store->isLoadingJobs()); });
    store->start();
    store->start();
    EXPECT_TRUE(store->isStarted());
    ASSERT_TRUE(waitUntil([&] { return store->statusMessage().has_value(); }));
    EXPECT_EQ(requestsOf(QStringLiteral("cron.list")), 1);
    EXPECT_EQ(lastParams(QStringLiteral("cron.list")), cronJson(R"({"includeDisabled":true})"));
    EXPECT_EQ(loading, (QList<bool> { true, false }));
    EXPECT_EQ(store->statusMessage(), QStringLiteral("No cron jobs yet."));
    EXPECT_EQ(store->schedulerEnabled(), true);
    EXPECT_TRUE(store->schedulerStorePath()->endsWith(QStringLiteral(".cron.json")));
    EXPECT_FALSE(store->lastError());

    // A pushed "added" event refreshes the list; the status message goes.
    const QString id = addJob(reminder(QStringLiteral("Stretch"), QStringLiteral("Stand up")));
    ASSERT_TRUE(waitUntil([&] { return store->jobs().size() == 1; }));
    EXPECT_EQ(store->jobs().first().id, id);
    EXPECT_TRUE(store->jobs().first().state.nextRunAtMs.has_value());
    EXPECT_FALSE(store->statusMessage());
    EXPECT_EQ(store->schedulerNextWakeAtMs(), store->jobs().first().state.nextRunAtMs);
    store->stop();
    EXPECT_FALSE(store->isStarted());
    // Started again after stop.
    store->start();
    EXPECT_TRUE(store->isStarted());
    store->stop();
}

TEST_F(CronJobsStoreOnGateway, APreviewStoreNeverStarts)
{
    auto store = makeStore(true);
    store->start();
    EXPECT_FALSE(store->isStarted());
    EXPECT_EQ(requestsOf(QStringLiteral("cron.list")), 0);
}

TEST_F(CronJobsStoreOnGateway, AFailedLoadKeepsTheJobsAndReportsTheError)
{
    addJob(reminder(QStringLiteral("One"), QStringLiteral("t")));
    auto store = makeStore();
    runVoidTask(store->refreshJobs());
    ASSERT_EQ(store->jobs().size(), 1);
    int jobSignals = 0;
    QObject::connect(store.get(), &CronJobsStore::jobsChanged, store.get(), [&] { ++jobSignals; });
    gateway->failNextRequests(QStringLiteral("cron.list"), 1);
    runVoidTask(store->refreshJobs());
    EXPECT_EQ(store->jobs().size(), 1);
    ASSERT_TRUE(store->lastError());
    EXPECT_TRUE(store->lastError()->startsWith(QStringLiteral("cron.list: ")));
    EXPECT_FALSE(store->isLoadingJobs());
    // An unchanged list emits nothing; a good load clears the error.
    runVoidTask(store->refreshJobs());
    EXPECT_FALSE(store->lastError());
    EXPECT_EQ(jobSignals, 0);

    // A failing status leaves the scheduler fields and still loads the list.
    gateway->state().cronEnabled = false;
    gateway->failNextRequests(QStringLiteral("cron.status"), 1);
    runVoidTask(store->refreshJobs());
    EXPECT_EQ(store->schedulerEnabled(), true);
    runVoidTask(store->refreshJobs());
    EXPECT_EQ(store->schedulerEnabled(), false);
}

TEST_F(CronJobsStoreOnGateway, AFirstLoadThatFailsEndsNotLoading)
{
    auto store = makeStore();
    gateway->failNextRequests(QStringLiteral("cron.list"), 1);
    runVoidTask(store->refreshJobs());
    EXPECT_FALSE(store->isLoadingJobs());
    EXPECT_TRUE(store->lastError());
    EXPECT_TRUE(store->jobs().isEmpty());
    // After an error a load does not raise the flag.
    QList<bool> loading;
    QObject::connect(store.get(), &CronJobsStore::isLoadingJobsChanged, store.get(), [&] { loading.append(true); });
    runVoidTask(store->refreshJobs());
    EXPECT_TRUE(loading.isEmpty());
}

TEST_F(CronJobsStoreOnGateway, FinishedRunsPostNoticesAndReloadTheSelectedRuns)
{
    const QString ok = addJob(reminder(QStringLiteral("Stretch"), QStringLiteral("Stand up and stretch")));
    AnyCodable::Object failing = reminder(QStringLiteral("Report"), QStringLiteral("Write it"));
    const QString bad = addJob(failing);
    gateway->state().cronFailingJobs.insert(bad);
    auto store = makeStore();
    store->start();
    ASSERT_TRUE(waitUntil([&] { return store->jobs().size() == 2; }));
    store->setSelectedJobId(ok);

    runVoidTask(connection->cronRun(ok, true));
    EXPECT_EQ(lastParams(QStringLiteral("cron.run")),
        AnyCodable(
            AnyCodable::Object { { QStringLiteral("id"), ok }, { QStringLiteral("mode"), QStringLiteral("force") } }));
    ASSERT_TRUE(waitUntil([&] { return notifier->posted.size() == 1; }));
    EXPECT_EQ(notifier->posted[0].title, QStringLiteral("Reminder"));
    EXPECT_EQ(notifier->posted[0].body, QStringLiteral("Stand up and stretch"));
    EXPECT_EQ(notifier->posted[0].urgency, NotificationManager::urgency(NotificationPriority::active));
    EXPECT_FALSE(notifier->posted[0].soundName.value_or(QString()).size() > 0);
    // The selected job's runs and the list follow.
    ASSERT_TRUE(waitUntil([&] { return store->runEntries().size() == 1; }));
    EXPECT_EQ(store->runEntries().first().status, QStringLiteral("ok"));
    EXPECT_EQ(lastParams(QStringLiteral("cron.runs")).find(QStringLiteral("limit"))->asInteger(), 200);
    ASSERT_TRUE(waitUntil([&] { return store->jobs().first().state.lastStatus == QStringLiteral("ok"); }));

    runVoidTask(connection->cronRun(bad, true));
    ASSERT_TRUE(waitUntil([&] { return notifier->posted.size() == 2; }));
    EXPECT_EQ(notifier->posted[1].title, QStringLiteral("Task failed"));
    EXPECT_TRUE(notifier->posted[1].body.startsWith(QStringLiteral("Report: Delivery failed")));
    ASSERT_TRUE(waitUntil([&] {
        for (const CronJob &job : store->jobs())
            if (job.id == bad)
                return job.state.lastStatus == QStringLiteral("error") && job.state.lastError.has_value();
        return false;
    }));
    // Only the selected job's runs were reloaded.
    EXPECT_EQ(requestsOf(QStringLiteral("cron.runs")), 1);
    store->stop();
}

TEST_F(CronJobsStoreOnGateway, NoticeTexts)
{
    auto store = makeStore();
    const auto event = [](const char *text) { return *protocol::decode<CronEvent>(cronJson(text)); };
    EXPECT_EQ(store->noticeFor(event(R"({"jobId":"gone","action":"finished"})")).title, QStringLiteral("Reminder"));
    EXPECT_EQ(store->noticeFor(event(R"({"jobId":"gone","action":"finished"})")).body, QStringLiteral("Task"));
    addJob(reminder(QString(), QStringLiteral("Drink water")));
    addJob(reminder(QStringLiteral("Report"), QStringLiteral("t")));
    runVoidTask(store->refreshJobs());
    const QString unnamed = store->jobs()[0].id;
    const QString named = store->jobs()[1].id;
    const auto notice = [&](const QString &id, const char *rest) {
        return store->noticeFor(event((QStringLiteral(R"({"jobId":")") + id + QStringLiteral(R"(","action":"finished")")
            + QString::fromLatin1(rest) + QLatin1Char('}'))
                                          .toUtf8()
                                          .constData()));
    };
    EXPECT_EQ(notice(unnamed, "").body, QStringLiteral("Drink water"));
    EXPECT_EQ(notice(named, R"(,"status":"error","error":"boom")").title, QStringLiteral("Task failed"));
    EXPECT_EQ(notice(named, R"(,"status":"error","error":"boom")").body, QStringLiteral("Report: boom"));
    EXPECT_EQ(notice(named, R"(,"status":"error","error":"boom","summary":"S")").body, QStringLiteral("S"));
    EXPECT_EQ(notice(named, R"(,"status":"Error","error":"boom")").title, QStringLiteral("Reminder"));
    EXPECT_EQ(notice(named, R"(,"status":"Error","error":"boom")").body, QStringLiteral("Report"));
}

TEST_F(CronJobsStoreOnGateway, PushesThatDoNotConcernTheSchedulerAreIgnored)
{
    auto store = makeStore();
    int lists = requestsOf(QStringLiteral("cron.list"));
    store->handle(GatewayPush::event(*protocol::decode<protocol::EventFrame>(
        cronJson(R"({"type":"event","event":"cron","payload":{"action":"finished"}})"))));
    store->handle(GatewayPush::event(
        *protocol::decode<protocol::EventFrame>(cronJson(R"({"type":"event","event":"tick","payload":{}})"))));
    QCoreApplication::processEvents();
    EXPECT_TRUE(notifier->posted.isEmpty());
    // A gap in the sequence refreshes soon.
    store->handle(GatewayPush::seqGap(3, 5));
    ASSERT_TRUE(waitUntil([&] { return requestsOf(QStringLiteral("cron.list")) == lists + 1; }));
    lists = requestsOf(QStringLiteral("cron.list"));
    // Two events close together give one refresh after the second.
    for (int i = 0; i < 2; ++i)
        store->handle(GatewayPush::event(*protocol::decode<protocol::EventFrame>(
            cronJson(R"({"type":"event","event":"cron","payload":{"jobId":"x","action":"updated"}})"))));
    ASSERT_TRUE(waitUntil([&] { return requestsOf(QStringLiteral("cron.list")) == lists + 1; }));
    EXPECT_TRUE(notifier->posted.isEmpty());
}

TEST_F(CronJobsStoreOnGateway, WritesRefreshOrReportTheirFailure)
{
    const QString first = addJob(reminder(QStringLiteral("One"), QStringLiteral("t")));
    const QString second = addJob(reminder(QStringLiteral("Two"), QStringLiteral("t")));
    auto store = makeStore();
    runVoidTask(store->refreshJobs());
    store->setSelectedJobId(first);
    runVoidTask(store->refreshRuns(first, 200));

    runVoidTask(store->setJobEnabled(second, false));
    EXPECT_EQ(lastParams(QStringLiteral("cron.update")),
        cronJson((R"({"id":")" + second.toStdString() + R"(","patch":{"enabled":false}})").c_str()));
    EXPECT_FALSE(store->jobs()[1].enabled);
    EXPECT_FALSE(store->jobs()[1].state.nextRunAtMs);

    runVoidTask(store->removeJob(second));
    EXPECT_EQ(store->selectedJobId(), first);
    runVoidTask(store->removeJob(first));
    EXPECT_FALSE(store->selectedJobId());
    EXPECT_TRUE(store->runEntries().isEmpty());
    EXPECT_TRUE(store->jobs().isEmpty());

    runVoidTask(store->removeJob(QStringLiteral("missing")));
    ASSERT_TRUE(store->lastError());
    EXPECT_TRUE(store->lastError()->contains(QStringLiteral("unknown cron job")));

    // Create, then update; an invalid job is refused and thrown to the caller.
    runVoidTask(store->upsertJob(std::nullopt, reminder(QStringLiteral("New"), QStringLiteral("t"))));
    ASSERT_EQ(store->jobs().size(), 1);
    EXPECT_FALSE(store->lastError());
    const QString id = store->jobs().first().id;
    runVoidTask(store->upsertJob(id, { { QStringLiteral("name"), QStringLiteral("Renamed") } }));
    EXPECT_EQ(store->jobs().first().name, QStringLiteral("Renamed"));
    bool thrown = false;
    AnyCodable::Object invalid;
    invalid.emplace(QStringLiteral("wakeMode"), QStringLiteral("later"));
    const auto attempt = [&]() -> QCoro::Task<void> {
        try {
            co_await store->upsertJob(id, invalid);
        } catch (...) {
            thrown = true;
        }
    };
    runVoidTask(attempt());
    EXPECT_TRUE(thrown);
    EXPECT_FALSE(store->lastError());
    EXPECT_EQ(gateway->state().cronJobs.size(), 1u);
}
