#include "GatewayDiscoveryLiveSearches.h"

#include "Vantrel/Platform/ProcessRunner.h"
#include "Vantrel/Remote/TailscaleStatusCommand.h"

#include "VantrelKit/Identity/InstanceIdentity.h"

namespace vantrel::GatewayDiscoveryLiveSearches {

namespace {

ProcessRunner &runnerOr(ProcessRunner *runner)
{
    return runner ? *runner : ProcessRunner::system();
}

QCoro::Task<std::optional<QString>> readStatus(ProcessRunner *runner, std::chrono::milliseconds limit)
{
    TailscaleStatusCommand::Options options;
    options.runner = runner;
    options.timeout = limit;
    co_return co_await TailscaleStatusCommand::readStatus(options);
}

} // namespace

QCoro::Task<std::optional<QString>> runDig(ProcessRunner &runner, QStringList arguments, double timeoutSeconds)
{
    ProcessSpec spec;
    spec.program = digPath;
    spec.arguments = std::move(arguments);
    spec.environment = QProcessEnvironment::systemEnvironment();
    spec.timeout = std::chrono::milliseconds(std::max<qint64>(qint64(timeoutSeconds * 1000), 1));
    spec.killGrace = std::chrono::milliseconds(200);
    spec.outputCap = 256 * 1024;
    const ProcessOutcome outcome = co_await runner.run(std::move(spec));
    if (outcome.status == ProcessOutcome::Status::failedToStart)
        co_return std::nullopt;
    // Partial output of a run cut short is used as it stands.
    const QString text = QString::fromUtf8(outcome.standardOutput).trimmed();
    if (text.isEmpty())
        co_return std::nullopt;
    co_return text;
}

WideAreaGatewayDiscovery::DiscoveryContext wideAreaContext(ProcessRunner *runner)
{
    WideAreaGatewayDiscovery::DiscoveryContext context;
    context.tailscaleStatus = [runner] { return readStatus(runner, std::chrono::milliseconds(700)); };
    context.dig = [runner](QStringList arguments, double timeoutSeconds) {
        return runDig(runnerOr(runner), std::move(arguments), timeoutSeconds);
    };
    return context;
}

TailscaleServeGatewayDiscovery::DiscoveryContext tailscaleServeContext(ProcessRunner *runner)
{
    TailscaleServeGatewayDiscovery::DiscoveryContext context;
    context.tailscaleStatus = [runner] { return readStatus(runner, std::chrono::milliseconds(1000)); };
    context.probeHost = [](QString host, double timeoutSeconds) {
        return TailscaleServeGatewayDiscovery::probeHostForGatewayChallenge(std::move(host), timeoutSeconds);
    };
    return context;
}

GatewayDiscoverySearches searches(ProcessRunner *runner)
{
    GatewayDiscoverySearches result;
    result.wideArea = [runner](double timeoutSeconds) {
        return WideAreaGatewayDiscovery::discover(timeoutSeconds, wideAreaContext(runner));
    };
    result.tailscaleServe = [runner](double timeoutSeconds) {
        return TailscaleServeGatewayDiscovery::discover(timeoutSeconds, tailscaleServeContext(runner));
    };
    return result;
}

} // namespace vantrel::GatewayDiscoveryLiveSearches

namespace vantrel {

std::unique_ptr<GatewayDiscoveryModel> makeGatewayDiscoveryModel(bool filterLocalGateways, QObject *parent)
{
    GatewayDiscoveryOptions options;
    options.localDisplayName = InstanceIdentity::displayName();
    options.filterLocalGateways = filterLocalGateways;
    options.searches = GatewayDiscoveryLiveSearches::searches();
    options.runFallbackSearches = true;
    return std::make_unique<GatewayDiscoveryModel>(std::move(options), parent);
}

} // namespace vantrel
