// The SSH control tunnel from a cold start to the gateway's first "health" answer through it:
// the real OpenSSH client, a throw-away sshd on loopback and the development gateway behind
// it. Each run starts a fresh tunnel (stopAll() in between). Skipped without sshd.
#include "BenchSupport.h"
#include "DevGateway.h"
#include "LoopbackGatewayConnection.h"
#include "SshdFixture.h"
#include "Vantrel/Connection/GatewayConnection.h"
#include "Vantrel/Gateway/DefaultsReader.h"
#include "Vantrel/Gateway/PortGuardian.h"
#include "Vantrel/Remote/RemotePortTunnel.h"
#include "Vantrel/Remote/SSHControlTunnelManager.h"
#include "VantrelKit/Lifetime/SharedInstance.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

using namespace vantrel;
using protocol::AnyCodable;

namespace {

void BM_TunnelToHealth(benchmark::State &state)
{
    QString whyNot;
    auto sshd = test::SshdServer::start(&whyNot);
    if (!sshd) {
        state.SkipWithError(whyNot.toStdString().c_str());
        return;
    }
    const QString token = QStringLiteral("bench-token");
    std::unique_ptr<devgateway::DevGateway> gateway(devgateway::DevGateway::start(0, token, QString()));
    QTemporaryDir dir;
    PortGuardian::Options guardOptions;
    guardOptions.recordsPath = dir.filePath(QStringLiteral("port-guard.json"));
    PortGuardian guardian(guardOptions);
    SharedInstance<PortGuardian>::Scoped scoped(guardian);

    const int localPort = test::freeLoopbackPort();
    QVariantMap defaults { { QStringLiteral("vantrel.connectionMode"), QStringLiteral("remote") },
        { QStringLiteral("vantrel.remoteTarget"), sshd->target() },
        { QStringLiteral("vantrel.remoteIdentity"), sshd->clientKey() } };
    const AnyCodable::Object config { { QStringLiteral("gateway"),
        AnyCodable::Object { { QStringLiteral("remote"),
            AnyCodable::Object {
                { QStringLiteral("url"), QStringLiteral("ws://127.0.0.1:%1").arg(gateway->port()) } } } } } };
    const auto context = [&] {
        ToolContext c;
        c.home = dir.path();
        c.environment.insert(QStringLiteral("VANTREL_GATEWAY_PORT"), QString::number(localPort));
        c.defaults = std::make_shared<MapDefaultsReader>(defaults);
        c.loadConfig = [config] { return std::optional<AnyCodable::Object>(config); };
        return c;
    };
    SSHControlTunnelDependencies deps;
    deps.context = context;
    deps.tunnel.sshProgram = sshd->sshWrapper();
    deps.tunnel.context = context;
    deps.tunnel.portGuardian = &guardian;
    SSHControlTunnelManager manager(deps);

    GatewayConnection::Environment env = test::unwiredConnectionEnvironment();
    env.connectionMode = [] { return ConnectionMode::remote; };
    env.backoff = { std::chrono::milliseconds(1) };
    env.channelTimings.maxReconnectAttempts = 0;

    std::vector<qint64> latencies;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const quint16 port = bench::runTask(manager.ensureControlTunnel());
        // ssh counts as up before it listens: the first connect may come too early.
        const QUrl url(QStringLiteral("ws://127.0.0.1:%1").arg(port));
        bool answered = false;
        while (!answered && clock.elapsed() < 20000) {
            GatewayConnection connection(
                [url, token]() -> QCoro::Task<GatewayEndpointConfig> {
                    co_return GatewayEndpointConfig { url, token, std::nullopt };
                },
                std::nullopt, env);
            try {
                bench::runTask(
                    connection.request(QStringLiteral("health"), std::nullopt, std::optional<double>(5000.0)));
                answered = true;
            } catch (...) {
                bench::spinUntil([&clock, start = clock.elapsed()] { return clock.elapsed() - start >= 10; });
            }
            bench::runVoid(connection.shutdown());
        }
        latencies.push_back(clock.nsecsElapsed());
        if (!answered)
            state.SkipWithError("no health answer through the tunnel");
        bench::runVoid(manager.stopAll());
    }
    std::sort(latencies.begin(), latencies.end());
    state.counters["median_ms"] = double(latencies[latencies.size() / 2]) / 1e6;
    state.counters["max_ms"] = double(latencies.back()) / 1e6;
}

} // namespace

BENCHMARK(BM_TunnelToHealth)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
