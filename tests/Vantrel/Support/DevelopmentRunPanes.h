#pragma once
// The settings panes as a development run (`make run`) shows them, over a development gateway
// on loopback: the gateway seeded as its program seeds it (sessions, configuration, channels
// with WhatsApp linked, synced conversations; its skills report and the caller's chat), the
// shared instances the panes reach (the connection, the control channel, health, the local
// gateway's manager attached to the gateway, the channel and configuration stores), the app
// attach-only as `make run` starts it, and the tools a development run finds: the development
// `vantrel` (a native program) first on the PATH, beside a node older than a node-based gateway
// needs. The General pane checks its gateway and service with those tools.

#include "DevGateway.h"
#include "DevGatewayChannelsHandlers.h"
#include "DevGatewayMenuHandlers.h"
#include "DevGatewaySyncHandlers.h"
#include "Vantrel/App/SettingsPanesRegistration.h"
#include "Vantrel/Channels/ChannelsStore.h"
#include "Vantrel/Config/ConfigStore.h"
#include "Vantrel/Connection/ControlChannel.h"
#include "Vantrel/Connection/GatewayConnection.h"
#include "Vantrel/Connection/GatewayConnectionHealthProbe.h"
#include "Vantrel/Gateway/GatewayEnvironment.h"
#include "Vantrel/Gateway/GatewayLaunchAgentManager.h"
#include "Vantrel/Gateway/GatewayProcessManager.h"
#include "Vantrel/GeneralPane/Widgets/GeneralSettings.h"
#include "Vantrel/Health/HealthStore.h"
#include "Vantrel/Support/Widgets/SettingsPaneRegistry.h"
#include "VantrelKit/Async/Detached.h"
#include "VantrelKit/Lifetime/SharedInstance.h"

#include "../Gateway/GatewayTestSupport.h"
#include "SettingsPanesRig.h"
#include "WaitUntil.h"

#include <QCoreApplication>
#include <QProcessEnvironment>
#include <QTemporaryDir>

namespace vantrel::test {

class DevelopmentRunPanes
{
public:
    DevelopmentRunPanes(devgateway::DevGateway &gateway, GatewayConnection &connection, AppState &state)
        : m_gateway(gateway)
        , m_rig(state)
        , m_connectionScope(connection)
        , m_channel(channelDependencies(&connection))
        , m_channelScope(m_channel)
        , m_health(healthDependencies(&m_channel))
        , m_healthScope(m_health)
        , m_probe(&connection)
        , m_manager(managerDependencies())
        , m_managerScope(m_manager)
        , m_config(std::shared_ptr<ConfigGatewayRequester>(&connection, [](ConfigGatewayRequester *) {}),
              [] { return false; })
        , m_configScope(m_config)
        , m_channels(ChannelsStore::Dependencies { &connection, &m_config, &state }, false)
    {
        devgateway::menu::seedSessions(gateway.state());
        devgateway::channels::seedConfig(gateway.state());
        devgateway::channels::seedChannelStates(gateway.state());
        devgateway::sync::seedSync(gateway.state());
        // `make run` starts the app attach-only: it installs no gateway service.
        GatewayLaunchAgentManager::setLaunchAgentWriteDisabled(ToolContext::current(), true);
        registerSettingsPanes({ &state, &m_channels, {} });
        SettingsPaneRegistry::setFactory(SettingsTab::general, [this](QWidget *parent) -> QWidget * {
            GeneralSettings::Dependencies deps = GeneralSettings::Dependencies::live(nullptr);
            deps.model.checkEnvironment = [this]() -> QCoro::Task<GatewayEnvironmentStatus> {
                return GatewayEnvironment::check(toolContext());
            };
            deps.model.readDaemonLoaded = [this]() -> QCoro::Task<std::optional<bool>> {
                return GatewayLaunchAgentManager::readDaemonLoaded(toolContext());
            };
            return new GeneralSettings(std::move(deps), parent);
        });
    }
    ~DevelopmentRunPanes() { unregisterSettingsPanes(); }
    DevelopmentRunPanes(const DevelopmentRunPanes &) = delete;
    DevelopmentRunPanes &operator=(const DevelopmentRunPanes &) = delete;

    // The gateway's health read once and the local gateway's manager attached, as at a start.
    bool start()
    {
        runDetached(m_health.refresh(true), QStringLiteral("development run: health"));
        if (!waitUntil([this] { return m_health.snapshot() && !m_health.isRefreshing(); }, 20000))
            return false;
        m_manager.setActive(true);
        return waitUntil(
            [this] { return m_manager.status().kind == GatewayProcessStatus::Case::attachedExisting; }, 20000);
    }

    // What the development run's tools see: its PATH, its service manager, its gateway's port.
    ToolContext toolContext() const
    {
        ToolContext context = makeContext(QDir::homePath(), m_bin);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PATH"), m_bin + QStringLiteral(":/usr/bin:/bin"));
        environment.insert(QStringLiteral("VANTREL_SERVICE_MANAGER"), QStringLiteral("direct"));
        environment.insert(QStringLiteral("VANTREL_GATEWAY_PORT"), QString::number(m_gateway.url().port()));
        context.environment = environment;
        const qint64 port = m_gateway.url().port();
        context.loadConfig = [port] {
            return std::optional<protocol::AnyCodable::Object>(
                protocol::AnyCodable::Object { { QStringLiteral("gateway"),
                    protocol::AnyCodable::Object {
                        { QStringLiteral("mode"), QStringLiteral("local") }, { QStringLiteral("port"), port } } } });
        };
        context.appVersion = QStringLiteral(VANTREL_PROJECT_VERSION);
        return context;
    }

    ChannelsStore &channels() { return m_channels; }
    ConfigStore &config() { return m_config; }
    HealthStore &health() { return m_health; }
    GatewayProcessManager &processManager() { return m_manager; }

private:
    static ControlChannel::Dependencies channelDependencies(GatewayConnection *connection)
    {
        ControlChannel::Dependencies deps;
        deps.connection = connection;
        deps.connectionMode = [] { return ConnectionMode::local; };
        return deps;
    }
    static HealthStore::Dependencies healthDependencies(ControlChannel *channel)
    {
        HealthStore::Dependencies deps;
        deps.health = [channel](double seconds) { return channel->health(seconds); };
        return deps;
    }
    GatewayProcessManager::Dependencies managerDependencies()
    {
        GatewayProcessManager::Dependencies deps;
        deps.context = [this] { return toolContext(); };
        deps.probe = &m_probe;
        // The listener on the port, as the port guardian names the development gateway's.
        deps.describePort = [](int) -> QCoro::Task<std::optional<PortGuardian::Descriptor>> {
            co_return PortGuardian::Descriptor { qint32(QCoreApplication::applicationPid()),
                QStringLiteral("vantrel-devgateway"), QStringLiteral(VANTREL_DEV_GATEWAY_PATH) };
        };
        deps.controlChannelState = [] { return GatewayProcessManager::ControlChannelState::connected; };
        deps.configureControlChannel = [] {};
        return deps;
    }
    // The folder first on the PATH: the development tool, and a node too old for a node gateway.
    QString makeBin()
    {
        const QString bin = m_home.filePath(QStringLiteral("bin"));
        writeScript(bin, QStringLiteral("node"), QStringLiteral("echo v20.20.2"));
        QFile::link(QStringLiteral(VANTREL_DEV_TOOL_PATH), bin + QStringLiteral("/vantrel"));
        return bin;
    }

    devgateway::DevGateway &m_gateway;
    QTemporaryDir m_home;
    QString m_bin = makeBin();
    SettingsPanesRig m_rig;
    SharedInstance<GatewayConnection>::Scoped m_connectionScope;
    ControlChannel m_channel;
    SharedInstance<ControlChannel>::Scoped m_channelScope;
    HealthStore m_health;
    SharedInstance<HealthStore>::Scoped m_healthScope;
    GatewayConnectionHealthProbe m_probe;
    GatewayProcessManager m_manager;
    SharedInstance<GatewayProcessManager>::Scoped m_managerScope;
    ConfigStore m_config;
    SharedInstance<ConfigStore>::Scoped m_configScope;
    ChannelsStore m_channels;
};

} // namespace vantrel::test
