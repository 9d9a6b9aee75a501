#include "Vantrel/NodeMode/NodePassInputs.h"

#include "Vantrel/Config/VantrelConfigFile.h"
#include "Vantrel/Config/VantrelPaths.h"
#include "Vantrel/Connection/ConnectionModeSource.h"
#include "Vantrel/Connection/GatewayEndpointStore.h"
#include "Vantrel/Connection/GatewayRemoteConfig.h"
#include "Vantrel/Connection/GatewayServiceCredentials.h"
#include "Vantrel/Connection/TailscaleNetwork.h"
#include "Vantrel/Permissions/PermissionManager.h"
#include "Vantrel/Platform/ProcessEnvironmentCache.h"
#include "Vantrel/Platform/UserDefaults.h"
#include "VantrelKit/Lifetime/SharedInstance.h"

#include <QDateTime>

#include <atomic>

namespace vantrel {

namespace {

// The file's stamp (none when there is no file), or false when the file is too fresh to vouch
// for what was read from it.
bool settledStamp(const QString &path, qint64 nowMs, std::optional<FileStamp> &stamp)
{
    stamp = FileStamp::of(path);
    return !stamp || stamp->isSettled(nowMs);
}

} // namespace

std::optional<NodePassInputs> NodePassInputs::read(const Sources &sources)
{
    NodePassInputs inputs;
    const qint64 now = sources.nowMs();
    if (!settledStamp(sources.configPath(), now, inputs.configFile)
        || !settledStamp(sources.serviceUnitPath(), now, inputs.serviceUnit))
        return std::nullopt;
    const std::optional<ConnectionMode> mode = sources.mode();
    if (!mode || (*mode == ConnectionMode::remote && sources.remoteThroughTunnel()))
        return std::nullopt;
    inputs.mode = *mode;
    std::optional<GatewayEndpointState> endpoint = sources.endpoint();
    if (!endpoint)
        return std::nullopt;
    inputs.endpoint = std::move(*endpoint);
    auto permissions = sources.permissions();
    if (!permissions)
        return std::nullopt;
    inputs.permissions = std::move(*permissions);
    inputs.settings = sources.settingsGeneration();
    inputs.environment = sources.environmentGeneration();
    inputs.tailnetAddress = sources.tailnetAddress();
    return inputs;
}

std::function<quint64()> NodePassInputs::changesOf(const std::shared_ptr<UserDefaults> &defaults)
{
    auto count = std::make_shared<std::atomic<quint64>>(0);
    // Direct: a setting written on another thread counts before its writer returns.
    QObject::connect(
        defaults.get(), &UserDefaults::changed, defaults.get(),
        [count] { count->fetch_add(1, std::memory_order_acq_rel); }, Qt::DirectConnection);
    return [count] { return count->load(std::memory_order_acquire); };
}

NodePassInputs::Sources NodePassInputs::Sources::live()
{
    Sources sources;
    sources.configPath = [] { return VantrelPaths::configURL(); };
    sources.serviceUnitPath = [] { return GatewayServiceUnit::unitPath(); };
    sources.settingsGeneration = changesOf(UserDefaults::standard());
    sources.environmentGeneration = [] { return ProcessEnvironmentCache::generation(); };
    sources.mode = []() -> std::optional<ConnectionMode> {
        const ConnectionModeSource *source = SharedInstance<ConnectionModeSource>::current();
        return source ? std::optional<ConnectionMode>(source->connectionMode()) : std::nullopt;
    };
    sources.endpoint = []() -> std::optional<GatewayEndpointState> {
        const GatewayEndpointStore *store = SharedInstance<GatewayEndpointStore>::current();
        return store ? std::optional<GatewayEndpointState>(store->state()) : std::nullopt;
    };
    sources.tailnetAddress = [] { return TailscaleNetwork::currentTailnetIPv4(); };
    sources.permissions = []() -> std::optional<PermissionStatusMap> {
        const PermissionManager *manager = SharedInstance<PermissionManager>::current();
        if (!manager)
            return PermissionStatusMap {};
        const QList<Capability> all(CapabilityList::allCases.begin(), CapabilityList::allCases.end());
        return manager->knownStatus(all);
    };
    sources.remoteThroughTunnel = [] {
        const auto root = VantrelConfigFile::loadShared();
        return GatewayRemoteConfig::resolveTransport(*root) == RemoteTransport::ssh;
    };
    sources.nowMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
    return sources;
}

} // namespace vantrel
