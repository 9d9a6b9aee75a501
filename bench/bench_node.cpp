// Node mode: 1,000 "system.which" invokes sent by the development gateway to the node and
// answered (latency from sending the request to the gateway holding the result), and the
// coordinator's steady-state pass (nothing changed: no new connection).

#include "BenchLogging.h"
#include "BenchSupport.h"
#include "DevGateway.h"
#include "Vantrel/NodeMode/MacNodeModeCoordinator.h"
#include "Vantrel/Platform/UserDefaults.h"
#include "VantrelKit/Async/AsyncRace.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace vantrel;
using devgateway::DevGateway;
using protocol::AnyCodable;

namespace {

struct NodeRig
{
    QTemporaryDir dir;
    std::unique_ptr<DevGateway> gateway;
    std::unique_ptr<MacNodeModeCoordinator> coordinator;
    std::vector<qint64> passStarts;
    std::vector<qint64> passEnds;

    NodeRig()
    {
        for (const char *name :
            { "HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "VANTREL_STATE_DIR", "VANTREL_LOG_DIR" })
            qputenv(name, QFile::encodeName(dir.filePath(QString::fromUtf8(name))));
        devgateway::DevGatewayOptions options;
        options.tickIntervalMs = 600000;
        gateway = std::make_unique<DevGateway>(options);
        gateway->listen();
        MacNodeModeCoordinator::Dependencies deps;
        auto defaults = std::make_shared<UserDefaults>();
        deps.defaults = defaults;
        deps.runtime.defaults = defaults;
        const GatewayEndpointConfig endpoint(gateway->url(), std::nullopt, std::nullopt);
        // A local copy: g++ 12 moves a captured value named in co_return.
        deps.requireConfig = [endpoint]() -> QCoro::Task<GatewayEndpointConfig> {
            const GatewayEndpointConfig current = endpoint;
            co_return current;
        };
        deps.isPaused = [] { return false; };
        deps.browserControlEnabled = [] { return true; };
        deps.permissions = []() -> QCoro::Task<PermissionStatusMap> {
            co_return PermissionStatusMap { { Capability::notifications, true } };
        };
        deps.mainSessionKey = []() -> QCoro::Task<QString> { co_return QStringLiteral("agent:main:main"); };
        deps.displayName = QStringLiteral("bench");
        // Each wait records when the pass ended and yields once; the next pass starts at once.
        deps.sleep = [this](std::chrono::milliseconds, CancellationToken token) -> QCoro::Task<void> {
            passEnds.push_back(bench::benchClock().nsecsElapsed());
            co_await AsyncRace::sleep(std::chrono::milliseconds(0), token);
            passStarts.push_back(bench::benchClock().nsecsElapsed());
        };
        coordinator = std::make_unique<MacNodeModeCoordinator>(std::move(deps));
        coordinator->start();
        bench::spinUntil([&] { return coordinator->runtime().hasEventSender(); });
    }
    ~NodeRig() { bench::runVoid(coordinator->stop()); }
};

void BM_NodeWhichThroughGateway(benchmark::State &state)
{
    NodeRig rig;
    std::vector<qint64> latencies;
    int sent = 0;
    for (auto _ : state) {
        latencies.clear();
        for (int i = 0; i < 1000; ++i) {
            const qsizetype before = rig.gateway->nodeInvokeResults().size();
            const qint64 start = bench::benchClock().nsecsElapsed();
            rig.gateway->sendNodeInvokeRequest(
                AnyCodable(AnyCodable::Object { { QStringLiteral("id"), QStringLiteral("w-%1").arg(++sent) },
                    { QStringLiteral("nodeId"), QStringLiteral("node") },
                    { QStringLiteral("command"), QStringLiteral("system.which") },
                    { QStringLiteral("paramsJSON"), QStringLiteral(R"({"bins":["sh","git","no-such-tool"]})") } }));
            bench::spinUntil([&] { return rig.gateway->nodeInvokeResults().size() > before; });
            latencies.push_back(bench::benchClock().nsecsElapsed() - start);
        }
    }
    bench::reportPercentiles(state, latencies);
}
BENCHMARK(BM_NodeWhichThroughGateway)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_NodeCoordinatorSteadyPass(benchmark::State &state)
{
    NodeRig rig;
    const int handshakes = rig.gateway->handshakeCount();
    std::vector<qint64> passes;
    for (auto _ : state) {
        rig.passStarts.clear();
        rig.passEnds.clear();
        bench::spinUntil([&] { return rig.passEnds.size() > 500; });
        // A pass runs from the end of one wait to the start of the next.
        passes.clear();
        for (size_t i = 0; i + 1 < rig.passEnds.size() && i < rig.passStarts.size(); ++i)
            passes.push_back(rig.passEnds[i + 1] - rig.passStarts[i]);
    }
    bench::reportPercentiles(state, passes);
    state.counters["new_connections"] = double(rig.gateway->handshakeCount() - handshakes);
}
BENCHMARK(BM_NodeCoordinatorSteadyPass)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    bench::silenceLogging();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
