#include "AppServices.h"

#include "AppState.h"
#include "StatusItemHooks.h"

#include "Vantrel/Connection/GatewayConnection.h"
#include "Vantrel/Connection/GatewayEndpointStore.h"
#include "Vantrel/Connection/LocalGatewayControl.h"
#include "Vantrel/Connection/RemoteTunnelManager.h"
#include "Vantrel/Gateway/GatewayEnvironment.h"
#include "Vantrel/Gateway/GatewayHealthProbe.h"
#include "Vantrel/Gateway/GatewayLaunchAgentManager.h"
#include "Vantrel/Gateway/GatewayProcessManager.h"
#include "Vantrel/Gateway/NodeServiceManager.h"
#include "Vantrel/Gateway/PortGuardian.h"
#include "VantrelKit/Gateway/GatewayErrors.h"
#include "VantrelKit/Logging/Logger.h"

#include <QCoreApplication>
#include <QTimer>

namespace vantrel {

namespace {

// "health" through the one gateway connection; a failure is a value.
class ConnectionHealthProbe final : public GatewayHealthProbe
{
public:
    QCoro::Task<GatewayHealthProbeResult> health(int timeoutMs) override
    {
        std::exception_ptr failure;
        try {
            const QByteArray data = co_await GatewayConnection::shared().request(
                rawValue(GatewayMethod::health), std::nullopt, std::optional<double>(timeoutMs));
            co_return GatewayHealthProbeResult::success(data);
        } catch (...) {
            failure = std::current_exception();
        }
        GatewayHealthProbeResult result = GatewayHealthProbeResult::failure(GatewayErrors::describe(failure));
        try {
            std::rethrow_exception(failure);
        } catch (const GatewayTransportError &error) {
            result.errorDomain = error.domain();
            result.errorCode = error.code();
        } catch (...) {
        }
        co_return result;
    }
};

// The connection's repairs reach the process manager through this.
class ProcessManagerControl final : public LocalGatewayControlling
{
public:
    void setActive(bool active) override { GatewayProcessManager::shared().setActive(active); }
    void stop() override { GatewayProcessManager::shared().stop(); }
};

} // namespace

AppServices::AppServices(Options options, QObject *parent)
    : QObject(parent), m_options(options), m_probe(std::make_unique<ConnectionHealthProbe>())
{
    GatewayProcessManager::shared().setHealthProbe(m_probe.get());
    LocalGatewayControl::setShared(std::make_shared<ProcessManagerControl>());
}

AppServices::~AppServices()
{
    GatewayProcessManager::shared().setHealthProbe(nullptr);
}

MenuGatewayProcessStatus AppServices::menuStatus(const GatewayProcessStatus &status)
{
    using K = MenuGatewayProcessStatus::Kind;
    MenuGatewayProcessStatus out;
    switch (status.kind) {
    case GatewayProcessStatus::Case::stopped:
        out.kind = K::stopped;
        break;
    case GatewayProcessStatus::Case::starting:
        out.kind = K::starting;
        break;
    case GatewayProcessStatus::Case::running:
        out.kind = K::running;
        break;
    case GatewayProcessStatus::Case::attachedExisting:
        out.kind = K::attachedExisting;
        break;
    case GatewayProcessStatus::Case::failed:
        out.kind = K::failed;
        break;
    }
    out.details = status.details.value_or(QString());
    return out;
}

void AppServices::attachStatusItem(StatusItemHooks *hooks)
{
    m_hooks = hooks;
    if (!hooks)
        return;
    auto &manager = GatewayProcessManager::shared();
    hooks->setGatewayProcessStatus(menuStatus(manager.status()));
    connect(&manager, &GatewayProcessManager::statusChanged, hooks, [hooks] {
        hooks->setGatewayProcessStatus(menuStatus(GatewayProcessManager::shared().status()));
    });
}

void AppServices::watchState(AppState *state)
{
    if (!state)
        return;
    QPointer<AppState> watched(state);
    connect(state, &AppState::isPausedChanged, this, [this, watched] {
        if (watched)
            pauseChanged(watched);
    });
    connect(state, &AppState::connectionModeChanged, this, [this, watched] {
        if (!watched)
            return;
        const ConnectionMode mode = watched->connectionMode();
        // The pause flag is read when the task runs.
        QTimer::singleShot(0, this, [this, watched, mode] {
            if (watched)
                applyConnectionMode(mode, watched->isPaused());
        });
        offerCliInstall(QStringLiteral("connection-mode"));
    });
}

void AppServices::pauseChanged(AppState *state)
{
    auto &manager = GatewayProcessManager::shared();
    if (state->connectionMode() == ConnectionMode::local)
        manager.setActive(!state->isPaused());
    else
        manager.stop();
}

QCoro::Task<void> AppServices::applyConnectionMode(ConnectionMode mode, bool paused)
{
    QPointer<AppServices> self(this);
    auto &manager = GatewayProcessManager::shared();
    const auto logger = Logger::make(QStringLiteral("connection"));
    if (m_lastMode && *m_lastMode != mode)
        manager.clearLastFailure();
    m_lastMode = mode;

    switch (mode) {
    case ConnectionMode::unconfigured:
    case ConnectionMode::local: {
        co_await NodeServiceManager::stop(ToolContext::current());
        co_await RemoteTunnelManager::shared().stopAll();
        if (!self)
            co_return;
        resetChatTunnels();
        if (mode == ConnectionMode::unconfigured) {
            manager.stop();
            co_await GatewayConnection::shared().shutdown();
            break;
        }
        if (paused) {
            manager.stop();
        } else {
            manager.setActive(true);
            if (m_options.ensureLaunchAgent)
                manager.ensureLaunchAgentEnabledIfNeeded(); // not awaited
            co_await manager.waitForGatewayReady(6.0);
        }
        break;
    }
    case ConnectionMode::cloud:
    case ConnectionMode::remote: {
        manager.stop();
        resetChatTunnels();
        if (const auto error = co_await NodeServiceManager::start(ToolContext::current()))
            logger.warning(QStringLiteral("node service start failed: ") + *error);
        try {
            co_await GatewayEndpointStore::shared().ensureRemoteControlTunnel();
        } catch (...) {
            logger.error(QStringLiteral("remote tunnel/configure failed: ") + GatewayErrors::describe(std::current_exception()));
        }
        break;
    }
    }
    if (!self)
        co_return;
    co_await GatewayEndpointStore::shared().setMode(mode);
    if (self)
        sweepPorts(mode); // not awaited
}

QCoro::Task<void> AppServices::sweepPorts(ConnectionMode mode)
{
    if (!m_options.sweepPorts)
        co_return;
    co_await PortGuardian::shared().sweep(mode);
}

QCoro::Task<QString> AppServices::mainSessionKey(int timeoutMs)
{
    co_return co_await GatewayConnection::shared().mainSessionKey(timeoutMs);
}

void AppServices::activateLocalGateway()
{
    GatewayProcessManager::shared().setActive(true);
}

QCoro::Task<GatewayAgentResult> AppServices::sendAgent(GatewayAgentInvocation invocation)
{
    // The argument is built outside the await (g++ 12 destroys it twice otherwise).
    auto sending = GatewayConnection::shared().sendAgent(invocation);
    co_return co_await std::move(sending);
}

QCoro::Task<void> AppServices::stopRemoteTunnels()
{
    co_await RemoteTunnelManager::shared().stopAll();
}

QCoro::Task<void> AppServices::shutdownGatewayConnection()
{
    co_await GatewayConnection::shared().shutdown();
}

std::optional<QString> AppServices::disableLaunchAgentWrites()
{
    return GatewayLaunchAgentManager::setLaunchAgentWriteDisabled(ToolContext::current(), true);
}

QCoro::Task<void> AppServices::removeGatewayLaunchAgent()
{
    const ToolContext context = ToolContext::current();
    co_await GatewayLaunchAgentManager::set(context, false, QCoreApplication::applicationFilePath(),
                                            GatewayEnvironment::gatewayPort(context));
}

} // namespace vantrel
