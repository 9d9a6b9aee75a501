// Gateway channel throughput over loopback against the development gateway: request round
// trips (one at a time and 32 in flight), 32 requests kept in flight for a long run (60 s, or
// VANTREL_BENCH_SUSTAIN_SECONDS) with the rate and resident memory of every second, and event
// fan-out to several channels, and a request's round trip while the gateway streams 10,000
// events a second on the same connection, with p50/p99 latencies as counters (microseconds).
// Gateway and client share one thread, except under the stream, where the gateway has its own
// thread as a real one has its own process.

#include "BenchSupport.h"
#include "DevGateway.h"

#include "VantrelKit/Gateway/GatewayChannelActor.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <vector>

#include <unistd.h>

using namespace vantrel;
using namespace vantrel::bench;
using protocol::AnyCodable;
using vantrel::devgateway::DevGateway;
using vantrel::devgateway::DevGatewayOptions;

namespace {

struct Setup
{
    Setup()
    {
        // Keep identity files and settings out of the real home.
        qputenv("HOME", QFile::encodeName(dir.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
        qputenv("XDG_STATE_HOME", QFile::encodeName(dir.filePath(QStringLiteral("state"))));
        qputenv("VANTREL_STATE_DIR", QFile::encodeName(dir.filePath(QStringLiteral("vantrel"))));
        DevGatewayOptions options;
        options.tickIntervalMs = 60000;
        gateway = std::make_unique<DevGateway>(options);
        if (!gateway->listen())
            qFatal("devgateway cannot listen");
    }

    std::unique_ptr<GatewayChannelActor> channel(GatewayChannelActor::PushHandler push = {})
    {
        auto c = std::make_unique<GatewayChannelActor>(
            gateway->url(), std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::move(push));
        runTask([&]() -> QCoro::Task<bool> {
            co_await c->connect();
            co_return true;
        }());
        return c;
    }

    QTemporaryDir dir;
    std::unique_ptr<DevGateway> gateway;
};

void BM_RequestRoundTrip(benchmark::State &state)
{
    Setup setup;
    auto channel = setup.channel();
    const AnyCodable::Object params { { QStringLiteral("text"), QStringLiteral("ping") } };
    std::vector<qint64> latencies;
    for (auto _ : state) {
        const qint64 start = benchClock().nsecsElapsed();
        runTask(channel->request(QStringLiteral("echo"), params));
        latencies.push_back(benchClock().nsecsElapsed() - start);
    }
    state.SetItemsProcessed(state.iterations());
    reportPercentiles(state, latencies);
    runTask([&]() -> QCoro::Task<bool> {
        co_await channel->shutdown();
        co_return true;
    }());
}
BENCHMARK(BM_RequestRoundTrip)->UseRealTime()->MinTime(2.0);

void BM_RequestsInFlight(benchmark::State &state)
{
    Setup setup;
    auto channel = setup.channel();
    const int inFlight = int(state.range(0));
    const AnyCodable::Object params { { QStringLiteral("text"), QStringLiteral("ping") } };
    std::vector<qint64> latencies;
    for (auto _ : state) {
        int done = 0;
        // Named: the coroutine reads its captures through the closure while it waits.
        auto oneRequest = [&]() -> QCoro::Task<void> {
            const qint64 start = benchClock().nsecsElapsed();
            co_await channel->request(QStringLiteral("echo"), params);
            latencies.push_back(benchClock().nsecsElapsed() - start);
            ++done;
        };
        std::vector<QCoro::Task<void>> tasks;
        for (int i = 0; i < inFlight; ++i)
            tasks.push_back(oneRequest());
        spinUntil([&] { return done == inFlight; });
    }
    state.SetItemsProcessed(state.iterations() * inFlight);
    reportPercentiles(state, latencies);
    runTask([&]() -> QCoro::Task<bool> {
        co_await channel->shutdown();
        co_return true;
    }());
}
BENCHMARK(BM_RequestsInFlight)->Arg(32)->UseRealTime()->MinTime(2.0);

// Resident memory of this process in megabytes.
double residentMb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

// 32 requests stay in flight for the whole run: each answer sends the next request. Every
// second prints the rate and resident memory of that second; a healthy channel keeps both
// flat (answered requests must leave nothing behind).
void BM_RequestsInFlightSustained(benchmark::State &state)
{
    Setup setup;
    auto channel = setup.channel();
    const int inFlight = int(state.range(0));
    const double seconds = qEnvironmentVariableIsSet("VANTREL_BENCH_SUSTAIN_SECONDS")
        ? std::max(qEnvironmentVariable("VANTREL_BENCH_SUSTAIN_SECONDS").toDouble(), 1.0)
        : 60.0;
    const AnyCodable::Object params { { QStringLiteral("text"), QStringLiteral("ping") } };
    std::vector<double> rates;
    std::vector<double> memory;
    qint64 answered = 0;
    qint64 failures = 0;
    for (auto _ : state) {
        bool stop = false;
        int running = 0;
        auto worker = [&]() -> QCoro::Task<void> {
            ++running;
            while (!stop) {
                try {
                    co_await channel->request(QStringLiteral("echo"), params);
                    ++answered;
                } catch (...) {
                    ++failures;
                }
            }
            --running;
        };
        std::vector<QCoro::Task<void>> workers;
        for (int i = 0; i < inFlight; ++i)
            workers.push_back(worker());
        QElapsedTimer clock;
        clock.start();
        qint64 lastAnswered = answered;
        qint64 lastMs = 0;
        while (double(clock.elapsed()) < seconds * 1000.0) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            const qint64 now = clock.elapsed();
            if (now - lastMs >= 1000) {
                const double rate = double(answered - lastAnswered) * 1000.0 / double(now - lastMs);
                rates.push_back(rate);
                memory.push_back(residentMb());
                std::fprintf(stderr, "sustained %3zus  %9.0f requests/s  %7.1f MB resident\n", rates.size(), rate,
                    memory.back());
                lastAnswered = answered;
                lastMs = now;
            }
        }
        stop = true;
        spinUntil([&] { return running == 0; });
    }
    state.SetItemsProcessed(answered);
    state.counters["failures"] = double(failures);
    if (!rates.empty()) {
        state.counters["first_s_per_s"] = rates.front();
        state.counters["last_s_per_s"] = rates.back();
        state.counters["min_s_per_s"] = *std::min_element(rates.begin(), rates.end());
        state.counters["rss_first_MB"] = memory.front();
        state.counters["rss_last_MB"] = memory.back();
        state.counters["rss_max_MB"] = *std::max_element(memory.begin(), memory.end());
    }
    runTask([&]() -> QCoro::Task<bool> {
        co_await channel->shutdown();
        co_return true;
    }());
}
BENCHMARK(BM_RequestsInFlightSustained)->Arg(32)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// A request's round trip while the gateway, on its own thread, streams `range(0)` events a
// second (agent text deltas) on the same connection and the channel's push handler takes them
// all. One request at a time, a new one every 2 ms.
void BM_RequestUnderEventStream(benchmark::State &state)
{
    constexpr int requests = 2000;
    const int eventsPerSecond = int(state.range(0));
    QTemporaryDir dir;
    qputenv("HOME", QFile::encodeName(dir.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
    qputenv("XDG_STATE_HOME", QFile::encodeName(dir.filePath(QStringLiteral("state"))));
    qputenv("VANTREL_STATE_DIR", QFile::encodeName(dir.filePath(QStringLiteral("vantrel"))));
    QThread thread;
    QObject anchor; // lives on the gateway's thread; work is handed to it
    anchor.moveToThread(&thread);
    thread.start();
    const auto onGatewayThread = [&](const std::function<void()> &work) {
        QMetaObject::invokeMethod(&anchor, work, Qt::BlockingQueuedConnection);
    };
    std::unique_ptr<DevGateway> gateway;
    std::atomic<qint64> streamed = 0;
    QElapsedTimer streamClock;
    QUrl url;
    onGatewayThread([&] {
        DevGatewayOptions options;
        options.tickIntervalMs = 600000;
        gateway = std::make_unique<DevGateway>(options);
        if (!gateway->listen())
            qFatal("devgateway cannot listen");
        url = gateway->url();
    });
    qint64 received = 0;
    auto channel = std::make_unique<GatewayChannelActor>(
        url, std::nullopt, std::nullopt, std::nullopt, std::nullopt, [&](GatewayPush push) -> QCoro::Task<void> {
            received += push.event() != nullptr;
            co_return;
        });
    runTask([&]() -> QCoro::Task<bool> {
        co_await channel->connect();
        co_return true;
    }());
    QTimer *pacer = nullptr;
    onGatewayThread([&] {
        pacer = new QTimer(gateway.get());
        pacer->setTimerType(Qt::PreciseTimer);
        pacer->setInterval(1);
        streamClock.start();
        const AnyCodable payload(AnyCodable::Object { { QStringLiteral("runId"), AnyCodable("run-1") },
            { QStringLiteral("stream"), AnyCodable("assistant") },
            { QStringLiteral("data"),
                AnyCodable(AnyCodable::Object { { QStringLiteral("delta"),
                    AnyCodable("Here is the next part of the answer, streamed a few words at a time. ") } }) } });
        // The pacer lives no longer than the gateway and the counters it feeds (they outlive the run).
        QObject::connect(pacer, &QTimer::timeout, gateway.get(),
            [clock = &streamClock, count = &streamed, server = gateway.get(), eventsPerSecond, payload] {
                const qint64 due = clock->elapsed() * eventsPerSecond / 1000;
                while (count->load() < due) {
                    server->broadcastEvent(QStringLiteral("agent"), payload);
                    ++*count;
                }
            });
        pacer->start();
    });
    const AnyCodable::Object params { { QStringLiteral("text"), QStringLiteral("ping") } };
    std::vector<qint64> latencies;
    latencies.reserve(requests);
    qint64 receivedAtStart = 0;
    QElapsedTimer wall;
    for (auto _ : state) {
        // The stream reaches its pace before anything is timed.
        spinUntil([&] { return streamed.load() >= eventsPerSecond / 4; });
        receivedAtStart = received;
        wall.start();
        for (int i = 0; i < requests; ++i) {
            const qint64 start = benchClock().nsecsElapsed();
            runTask(channel->request(QStringLiteral("echo"), params));
            latencies.push_back(benchClock().nsecsElapsed() - start);
            spinUntil([&] { return benchClock().nsecsElapsed() - start >= 2'000'000; });
        }
    }
    state.counters["events_per_s"] = double(received - receivedAtStart) * 1e9 / double(wall.nsecsElapsed());
    state.SetItemsProcessed(state.iterations() * requests);
    reportPercentiles(state, latencies);
    onGatewayThread([&] { pacer->stop(); });
    runTask([&]() -> QCoro::Task<bool> {
        co_await channel->shutdown();
        co_return true;
    }());
    onGatewayThread([&] { gateway.reset(); });
    thread.quit();
    thread.wait();
}
BENCHMARK(BM_RequestUnderEventStream)->Arg(0)->Arg(10000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// One gateway broadcast reaches every channel; latency is from broadcast to delivery.
void BM_EventFanOut(benchmark::State &state)
{
    Setup setup;
    const int channels = int(state.range(0));
    const int batch = 100;
    std::vector<qint64> latencies;
    qint64 delivered = 0;
    std::vector<std::unique_ptr<GatewayChannelActor>> clients;
    for (int i = 0; i < channels; ++i) {
        clients.push_back(setup.channel([&](GatewayPush push) -> QCoro::Task<void> {
            if (const auto *event = push.event(); event && event->event == QLatin1String("bench")) {
                latencies.push_back(
                    benchClock().nsecsElapsed() - event->payload->find(QStringLiteral("t"))->asInteger());
                ++delivered;
            }
            co_return;
        }));
    }
    for (auto _ : state) {
        const qint64 target = delivered + qint64(batch) * channels;
        for (int i = 0; i < batch; ++i)
            setup.gateway->broadcastEvent(QStringLiteral("bench"),
                AnyCodable(AnyCodable::Object { { QStringLiteral("t"), benchClock().nsecsElapsed() } }));
        spinUntil([&] { return delivered >= target; });
    }
    state.SetItemsProcessed(state.iterations() * batch * channels);
    reportPercentiles(state, latencies);
    for (auto &c : clients) {
        runTask([&]() -> QCoro::Task<bool> {
            co_await c->shutdown();
            co_return true;
        }());
    }
}
BENCHMARK(BM_EventFanOut)->Arg(1)->Arg(8)->UseRealTime()->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
