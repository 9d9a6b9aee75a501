// The scheduler's task list: reading a "cron.list" answer of 2,000 jobs, and the Tasks tab with
// 1,000 enabled tasks from the in-process development gateway, offscreen: the first paint of
// the tab, and a pushed change to one task (the list refreshed over loopback, the card updated
// and the tab repainted).
// Goals: 2,000 jobs read <= 30 ms; first paint <= 150 ms; a change repainted <= 16 ms after the
// list arrives (counter "after_list_ms": from the store taking the new list to the painted tab).
// Each also reports "cpu_ms", the main thread's CPU time for the same span, which other load on
// the machine does not inflate.
#include "BenchMain.h"
#include "BenchSupport.h"
#include "DevGateway.h"
#include "DevGatewayCronHandlers.h"
#include "LoopbackGatewayConnection.h"
#include "Vantrel/Connection/GatewayConnection.h"
#include "Vantrel/Tasks/CronJobsStore.h"
#include "Vantrel/Tasks/Widgets/CronSettings.h"
#include "VantrelProtocol/Json.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>

#include <benchmark/benchmark.h>

using namespace vantrel;
using protocol::AnyCodable;

namespace {

AnyCodable::Object benchJob(int i, qint64 now)
{
    AnyCodable::Object job { { QStringLiteral("id"), QStringLiteral("job-%1").arg(i) },
        { QStringLiteral("name"), QStringLiteral("Task number %1").arg(i) }, { QStringLiteral("enabled"), true },
        { QStringLiteral("createdAtMs"), now }, { QStringLiteral("updatedAtMs"), now },
        { QStringLiteral("wakeMode"), QStringLiteral("now") } };
    switch (i % 3) {
    case 0:
        job.emplace(QStringLiteral("schedule"),
            AnyCodable::Object { { QStringLiteral("kind"), QStringLiteral("every") },
                { QStringLiteral("everyMs"), qint64(60000 * (i + 1)) } });
        break;
    case 1:
        job.emplace(QStringLiteral("schedule"),
            AnyCodable::Object { { QStringLiteral("kind"), QStringLiteral("cron") },
                { QStringLiteral("expr"), QStringLiteral("0 9 * * 3") },
                { QStringLiteral("tz"), QStringLiteral("UTC") } });
        break;
    default:
        job.emplace(QStringLiteral("schedule"),
            AnyCodable::Object { { QStringLiteral("kind"), QStringLiteral("at") },
                { QStringLiteral("at"), QStringLiteral("2030-01-01T08:00:00Z") } });
    }
    if (i % 2 == 0) {
        job.emplace(QStringLiteral("sessionTarget"), QStringLiteral("main"));
        job.emplace(QStringLiteral("payload"),
            AnyCodable::Object { { QStringLiteral("kind"), QStringLiteral("systemEvent") },
                { QStringLiteral("text"), QStringLiteral("Reminder text %1").arg(i) } });
    } else {
        job.emplace(QStringLiteral("sessionTarget"), QStringLiteral("isolated"));
        job.emplace(QStringLiteral("payload"),
            AnyCodable::Object { { QStringLiteral("kind"), QStringLiteral("agentTurn") },
                { QStringLiteral("message"), QStringLiteral("Do the thing number %1").arg(i) },
                { QStringLiteral("thinking"), QStringLiteral("low") } });
        job.emplace(QStringLiteral("delivery"),
            AnyCodable::Object { { QStringLiteral("mode"), QStringLiteral("announce") },
                { QStringLiteral("channel"), QStringLiteral("telegram") } });
    }
    AnyCodable::Object state { { QStringLiteral("nextRunAtMs"), now + qint64(i) * 60000 } };
    if (i % 4 == 1) {
        state.emplace(QStringLiteral("lastRunAtMs"), now - 3600000);
        state.emplace(QStringLiteral("lastStatus"), i % 8 == 1 ? QStringLiteral("ok") : QStringLiteral("error"));
    }
    job.emplace(QStringLiteral("state"), state);
    return job;
}

void BM_CronListRead2000(benchmark::State &state)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    AnyCodable::Array jobs;
    for (int i = 0; i < 2000; ++i)
        jobs.push_back(AnyCodable(benchJob(i, now)));
    const QByteArray bytes
        = *protocol::Json::serialize(AnyCodable(AnyCodable::Object { { QStringLiteral("jobs"), std::move(jobs) } }));
    double cpuMs = 0;
    for (auto _ : state) {
        const double cpuStart = bench::threadCpuMs();
        const auto decoded = GatewayConnection::decodeCronListResponse(bytes);
        benchmark::DoNotOptimize(decoded.size());
        cpuMs += bench::threadCpuMs() - cpuStart;
    }
    state.counters["cpu_ms"] = cpuMs / double(state.iterations());
}
BENCHMARK(BM_CronListRead2000)->Unit(benchmark::kMillisecond);

struct Live
{
    Live()
    {
        gateway.reset(devgateway::DevGateway::start(0, token, QString()));
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        for (int i = 0; i < 1000; ++i)
            gateway->state().cronJobs.push_back(AnyCodable(benchJob(i, now)));
        connection
            = test::loopbackConnection({ gateway->url(), token, std::nullopt }, test::unwiredConnectionEnvironment());
        CronJobsStore::Dependencies deps;
        deps.connection = connection.get();
        deps.makeNotifier = [] { return NotificationManager(nullptr, {}); };
        store = std::make_unique<CronJobsStore>(std::move(deps));
        bench::runVoid(store->refreshJobs());
    }

    std::unique_ptr<CronSettings> makeTab()
    {
        CronSettings::Dependencies deps;
        deps.locale = QLocale(QLocale::English, QLocale::UnitedStates);
        auto tab = std::make_unique<CronSettings>(store.get(), nullptr, std::move(deps));
        tab->resize(760, 900);
        return tab;
    }

    const QString token = QStringLiteral("bench");
    std::unique_ptr<devgateway::DevGateway> gateway;
    std::unique_ptr<GatewayConnection> connection;
    std::unique_ptr<CronJobsStore> store;
};

Live *g_live = nullptr;

void BM_TasksTabFirstPaint(benchmark::State &state)
{
    QImage image(QSize(760, 900), QImage::Format_ARGB32_Premultiplied);
    double cpuMs = 0;
    for (auto _ : state) {
        const double cpuStart = bench::threadCpuMs();
        auto tab = g_live->makeTab();
        tab->show();
        tab->render(&image);
        cpuMs += bench::threadCpuMs() - cpuStart;
        state.PauseTiming();
        tab.reset();
        g_live->store->stop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Showing the tab started a refresh of the list; it is let finish here, or the refreshes
        // of every round would still be arriving while the next benchmark measures.
        bench::runVoid(g_live->store->refreshJobs());
        state.ResumeTiming();
    }
    state.counters["cpu_ms"] = cpuMs / double(state.iterations());
}
BENCHMARK(BM_TasksTabFirstPaint)->Unit(benchmark::kMillisecond);

void BM_TasksTabPushedChange(benchmark::State &state)
{
    QElapsedTimer clock;
    clock.start();
    qint64 listTakenNs = 0;
    double listTakenCpuMs = 0;
    // Connected before the tab exists, so it runs before the tab's own reaction: the moment the
    // store took the new list.
    QObject context;
    QObject::connect(g_live->store.get(), &CronJobsStore::jobsChanged, &context,
        [taken = &listTakenNs, takenCpu = &listTakenCpuMs, timer = &clock] {
            *taken = timer->nsecsElapsed();
            *takenCpu = bench::threadCpuMs();
        });
    auto tab = g_live->makeTab();
    tab->show();
    // The refresh that showing started is over before the rounds begin.
    bench::runVoid(g_live->store->refreshJobs());
    QImage image(tab->size(), QImage::Format_ARGB32_Premultiplied);
    tab->render(&image);
    std::vector<qint64> afterList;
    std::vector<double> afterListCpu;
    qint64 round = 0;
    for (auto _ : state) {
        // The gateway changes one task: a run finished.
        AnyCodable::Object job = g_live->gateway->state().cronJobs[500].asObject();
        AnyCodable::Object st = job[QStringLiteral("state")].asObject();
        st.insert_or_assign(QStringLiteral("lastRunAtMs"), QDateTime::currentMSecsSinceEpoch() - ++round);
        st.insert_or_assign(QStringLiteral("lastStatus"), QStringLiteral("ok"));
        job.insert_or_assign(QStringLiteral("state"), st);
        g_live->gateway->state().cronJobs[500] = AnyCodable(job);
        bench::runVoid(g_live->store->refreshJobs());
        tab->render(&image);
        afterList.push_back(clock.nsecsElapsed() - listTakenNs);
        afterListCpu.push_back(bench::threadCpuMs() - listTakenCpuMs);
    }
    std::sort(afterList.begin(), afterList.end());
    if (!afterList.empty())
        state.counters["after_list_ms"] = double(afterList[afterList.size() / 2]) / 1e6;
    std::sort(afterListCpu.begin(), afterListCpu.end());
    if (!afterListCpu.empty())
        state.counters["cpu_ms"] = afterListCpu[afterListCpu.size() / 2];
    tab.reset();
    g_live->store->stop();
}
BENCHMARK(BM_TasksTabPushedChange)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return vantrel::bench::runViewBenchmarks(
        argc, argv, [] { g_live = new Live; }, [] { delete g_live; });
}
