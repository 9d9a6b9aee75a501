// The app's gateway connection over loopback against the development gateway: 10,000 request
// round trips (one at a time, and 32 in flight) and 100,000 pushed events fanned out to 10
// subscribers, with p50/p99 latencies as counters (microseconds). Event latency runs from the
// gateway's broadcast to the subscriber's read of the push. Gateway and app share one thread
// and one event loop here, so the figures include the gateway's own work.

#include "BenchSupport.h"
#include "DevGateway.h"
#include "LoopbackGatewayConnection.h"

#include "Vantrel/Connection/GatewayConnection.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <vector>

using namespace vantrel;
using namespace vantrel::bench;
using namespace std::chrono_literals;
using protocol::AnyCodable;
using vantrel::devgateway::DevGateway;
using vantrel::devgateway::DevGatewayOptions;

namespace {

constexpr int requestCount = 10'000;
constexpr int eventCount = 100'000;
constexpr int subscriberCount = 10;
// As the chat transport subscribes.
constexpr std::size_t subscriptionBuffer = 100;

// No repairs: a failure is a failure (the benchmark has nothing to restart).
GatewayConnection::Environment benchEnvironment()
{
    GatewayConnection::Environment env = test::unwiredConnectionEnvironment();
    env.channelTimings.maxReconnectAttempts = 0;
    return env;
}

struct Setup
{
    Setup()
    {
        // Keep identity files and settings out of the real home.
        qputenv("HOME", QFile::encodeName(dir.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
        qputenv("XDG_STATE_HOME", QFile::encodeName(dir.filePath(QStringLiteral("state"))));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.filePath(QStringLiteral("cache"))));
        qputenv("VANTREL_STATE_DIR", QFile::encodeName(dir.filePath(QStringLiteral("vantrel"))));
        DevGatewayOptions options;
        options.token = QStringLiteral("bench-token");
        options.tickIntervalMs = 600000;
        gateway = std::make_unique<DevGateway>(options);
        if (!gateway->listen())
            qFatal("devgateway cannot listen");
        const GatewayEndpointConfig endpoint(gateway->url(), options.token, std::nullopt);
        connection = test::loopbackConnection(endpoint, benchEnvironment());
        // Connect (and cache the hello) before anything is timed.
        runTask(connection->request(QStringLiteral("health")));
    }
    ~Setup() { runVoid(connection->shutdown()); }

    QTemporaryDir dir;
    std::unique_ptr<DevGateway> gateway;
    std::unique_ptr<GatewayConnection> connection;
};

// `inFlight` requests at a time until `requestCount` have returned.
void BM_ConnectionRequests(benchmark::State &state)
{
    Setup setup;
    const int inFlight = int(state.range(0));
    const std::optional<GatewayConnection::Object> params
        = GatewayConnection::Object { { QStringLiteral("text"), QStringLiteral("ping") } };
    std::vector<qint64> latencies;
    latencies.reserve(requestCount);
    int failures = 0;
    for (auto _ : state) {
        int started = 0;
        int done = 0;
        // Named: the coroutine reads its captures through the closure while it waits.
        std::function<QCoro::Task<void>()> oneRequest;
        oneRequest = [&]() -> QCoro::Task<void> {
            while (started < requestCount) {
                ++started;
                const qint64 start = benchClock().nsecsElapsed();
                try {
                    co_await setup.connection->request(QStringLiteral("echo"), params);
                } catch (...) {
                    ++failures;
                }
                latencies.push_back(benchClock().nsecsElapsed() - start);
                ++done;
            }
        };
        std::vector<QCoro::Task<void>> workers;
        for (int i = 0; i < inFlight; ++i)
            workers.push_back(oneRequest());
        spinUntil([&] { return done == requestCount; });
    }
    state.SetItemsProcessed(state.iterations() * requestCount);
    state.counters["failures"] = failures;
    reportPercentiles(state, latencies);
}
BENCHMARK(BM_ConnectionRequests)->Arg(1)->Arg(32)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// The gateway broadcasts `eventCount` events in bursts of `range(0)`; every subscriber of the
// connection reads every one before the next burst. A burst of 1 shows the latency of a lone
// event; larger bursts include the queueing behind the burst's earlier events.
void BM_ConnectionEventFanOut(benchmark::State &state)
{
    Setup setup;
    const int eventBatch = int(state.range(0));
    std::vector<qint64> latencies;
    latencies.reserve(std::size_t(eventCount) * subscriberCount);
    qint64 delivered = 0;
    std::vector<std::unique_ptr<BufferedStream<GatewayPush>>> streams;
    for (int i = 0; i < subscriberCount; ++i)
        streams.push_back(
            std::make_unique<BufferedStream<GatewayPush>>(setup.connection->subscribe(subscriptionBuffer)));
    auto reader = [&](BufferedStream<GatewayPush> *stream) -> QCoro::Task<void> {
        while (true) {
            const std::optional<GatewayPush> push = co_await stream->next();
            if (!push)
                co_return;
            const auto *event = push->event();
            if (!event || event->event != QLatin1String("bench"))
                continue;
            latencies.push_back(benchClock().nsecsElapsed() - event->payload->find(QStringLiteral("t"))->asInteger());
            ++delivered;
        }
    };
    const auto droppedTotal = [&] {
        std::size_t total = 0;
        for (auto &stream : streams)
            total += stream->droppedCount();
        return total;
    };
    std::vector<QCoro::Task<void>> readers;
    for (auto &stream : streams)
        readers.push_back(reader(stream.get()));

    for (auto _ : state) {
        for (int sent = 0; sent < eventCount; sent += eventBatch) {
            const qint64 target = delivered + qint64(eventBatch) * subscriberCount;
            for (int i = 0; i < eventBatch; ++i)
                setup.gateway->broadcastEvent(QStringLiteral("bench"),
                    AnyCodable(AnyCodable::Object { { QStringLiteral("t"), benchClock().nsecsElapsed() } }));
            // A reader that fell behind loses the oldest pushes; count them as settled.
            spinUntil([&] { return delivered + qint64(droppedTotal()) >= target; });
        }
    }
    const std::size_t dropped = droppedTotal();
    state.SetItemsProcessed(state.iterations() * qint64(eventCount) * subscriberCount);
    state.counters["events"] = double(eventCount);
    state.counters["subscribers"] = subscriberCount;
    state.counters["dropped"] = double(dropped);
    reportPercentiles(state, latencies);
    streams.clear();
    QCoreApplication::processEvents();
}
BENCHMARK(BM_ConnectionEventFanOut)->Arg(1)->Arg(100)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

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
