#include "Vantrel/StatusItem/GatewayStatusMenuEnvironment.h"

#include "Vantrel/Connection/ControlChannel.h"
#include "Vantrel/Connection/GatewayConnection.h"
#include "Vantrel/Gateway/GatewayEnvironment.h"
#include "Vantrel/Health/HealthStore.h"
#include "Vantrel/Platform/ProcessInfoSupport.h"
#include "Vantrel/State/AppState.h"
#include "Vantrel/StatusItem/StatusItemAppState.h"
#include "VantrelKit/Async/Detached.h"
#include "VantrelKit/Lifetime/SharedInstance.h"

#include <QClipboard>
#include <QGuiApplication>

namespace vantrel {

namespace {
template<typename T> T call(const std::function<T()> &hook, T fallback)
{
    return hook ? hook() : fallback;
}
} // namespace

MenuHealthStatus menuHealthStatus(const HealthStore *store)
{
    MenuHealthStatus status;
    if (!store)
        return status;
    status.state = store->state();
    status.degradedSummary = store->degradedSummary();
    status.isRefreshing = store->isRefreshing();
    status.lastSuccess = store->lastSuccess();
    return status;
}

class GatewayStatusMenuEnvironment::MenuEnvironment : public StatusMenuEnvironment
{
public:
    explicit MenuEnvironment(GatewayStatusMenuEnvironment &owner)
        : m_owner(owner)
    {
        connect(&owner, &GatewayStatusMenuEnvironment::channelStateChanged, this,
            &StatusMenuEnvironment::channelStateChanged);
    }
    ControlChannelState channelState() const override { return m_owner.m_channelState; }
    QString mainSessionKey() const override { return m_owner.m_activity->mainSessionKey(); }
    MenuConnectionMode connectionMode() const override
    {
        return StatusItemAppState::menuConnectionMode(m_owner.m_state.connectionMode());
    }
    MenuRemoteTransport remoteTransport() const override
    {
        return StatusItemAppState::menuRemoteTransport(m_owner.m_state.remoteTransport());
    }
    QString remoteUrl() const override { return m_owner.m_state.remoteUrl(); }
    QString remoteTarget() const override { return m_owner.m_state.remoteTarget(); }
    bool debugPaneEnabled() const override { return m_owner.m_state.debugPaneEnabled(); }
    std::optional<QString> localEndpointHostLabel() const override
    {
        return call<std::optional<QString>>(m_owner.m_hooks.localEndpointHostLabel, std::nullopt);
    }
    int gatewayPort() const override
    {
        return m_owner.m_hooks.gatewayPort ? m_owner.m_hooks.gatewayPort() : GatewayEnvironment::gatewayPort();
    }
    QDateTime now() const override { return call<QDateTime>(m_owner.m_hooks.now, QDateTime::currentDateTimeUtc()); }
    void copyToClipboard(const QString &text) override
    {
        if (auto *clipboard = QGuiApplication::clipboard())
            clipboard->setText(text);
    }

private:
    GatewayStatusMenuEnvironment &m_owner;
};

class GatewayStatusMenuEnvironment::ContentInputs : public MenuContentInputs
{
public:
    explicit ContentInputs(GatewayStatusMenuEnvironment &owner)
        : m_owner(owner)
    {
        AppState *state = &owner.m_state;
        for (auto signal : { &AppState::connectionModeChanged, &AppState::isPausedChanged,
                 &AppState::talkEnabledChanged, &AppState::voiceWakeMicIDChanged })
            connect(state, signal, this, &MenuContentInputs::changed);
        connect(state, &AppState::plinderEnabledChanged, this, [this] {
            Q_EMIT plinderEnabledChanged();
            Q_EMIT changed();
        });
        connect(state, &AppState::voicePushToTalkEnabledChanged, this, [this] {
            Q_EMIT voicePushToTalkEnabledChanged();
            Q_EMIT changed();
        });
        connect(owner.m_activity.get(), &WorkActivitySource::changed, this, &MenuContentInputs::changed);
        if (owner.m_hooks.health)
            connect(owner.m_hooks.health, &HealthStore::changed, this, &MenuContentInputs::changed);
    }
    MenuConnectionMode connectionMode() const override
    {
        return StatusItemAppState::menuConnectionMode(m_owner.m_state.connectionMode());
    }
    bool isPaused() const override { return m_owner.m_state.isPaused(); }
    void setPaused(bool paused) override { m_owner.m_state.setIsPaused(paused); }
    bool talkEnabled() const override { return m_owner.m_state.talkEnabled(); }
    bool voiceWakeSupported() const override { return vantrel::voiceWakeSupported(); }
    bool plinderEnabled() const override { return m_owner.m_state.plinderEnabled(); }
    bool voicePushToTalkEnabled() const override { return m_owner.m_state.voicePushToTalkEnabled(); }
    QString voiceWakeMicID() const override { return m_owner.m_state.voiceWakeMicID(); }
    void setVoiceWakeMicName(const QString &name) override { m_owner.m_state.setVoiceWakeMicName(name); }
    MenuHealthStatus health() const override { return menuHealthStatus(m_owner.m_hooks.health); }
    int nodePairingPending() const override { return call(m_owner.m_hooks.nodePairingPending, 0); }
    int nodePairingRepairs() const override { return call(m_owner.m_hooks.nodePairingRepairs, 0); }
    int devicePairingPending() const override { return call(m_owner.m_hooks.devicePairingPending, 0); }
    int devicePairingRepairs() const override { return call(m_owner.m_hooks.devicePairingRepairs, 0); }
    bool updaterAvailable() const override { return call(m_owner.m_hooks.updaterAvailable, false); }
    bool updateReady() const override { return call(m_owner.m_hooks.updateReady, false); }
    QDateTime now() const override { return call<QDateTime>(m_owner.m_hooks.now, QDateTime::currentDateTimeUtc()); }

private:
    GatewayStatusMenuEnvironment &m_owner;
};

class GatewayStatusMenuEnvironment::ContentActions : public MenuContentActions
{
public:
    explicit ContentActions(GatewayStatusMenuEnvironment &owner)
        : m_owner(owner)
    {
    }
    void openMainWindow(bool resetToChat) override
    {
        if (m_owner.m_hooks.openMainWindow)
            m_owner.m_hooks.openMainWindow(resetToChat);
    }
    void openSettings() override { run(m_owner.m_hooks.openSettings); }
    void showQuickChat() override { run(m_owner.m_hooks.showQuickChat); }
    void setTalkEnabled(bool enabled) override
    {
        runDetached(m_owner.m_state.setTalkEnabled(enabled), QStringLiteral("Status menu: switch Talk Mode"));
    }
    void checkForUpdates() override { run(m_owner.m_hooks.checkForUpdates); }
    void quit() override { run(m_owner.m_hooks.quit); }
    void reviewNodePairing() override { run(m_owner.m_hooks.reviewNodePairing); }
    void reviewDevicePairing() override { run(m_owner.m_hooks.reviewDevicePairing); }
    void setPushToTalkHotkeyEnabled(bool enabled) override { run(m_owner.m_hooks.setPushToTalkHotkeyEnabled, enabled); }
    void setPushToTalkShortcutsRegistered(bool registered) override
    {
        run(m_owner.m_hooks.setPushToTalkShortcutsRegistered, registered);
    }
    QList<AudioInputDevice> connectedMicrophones() override { return m_owner.m_microphones.connectedMicrophones(); }
    QSet<QString> aliveInputDeviceUIDs() override { return m_owner.m_microphones.aliveInputDeviceUIDs(); }

private:
    template<typename F, typename... A> static void run(const F &hook, A... args)
    {
        if (hook)
            hook(args...);
    }
    GatewayStatusMenuEnvironment &m_owner;
};

GatewayStatusMenuEnvironment::GatewayStatusMenuEnvironment(GatewayConnection &connection, AppState &state, Hooks hooks,
    std::unique_ptr<SessionActionPrompts> ownedPrompts, QObject *parent)
    : QObject(parent)
    , m_connection(connection)
    , m_state(state)
    , m_hooks(std::move(hooks))
    , m_ownedPrompts(std::move(ownedPrompts))
    , m_channel(m_hooks.controlChannel ? *m_hooks.controlChannel : ControlChannel::shared())
    , m_sessions(m_channel)
    , m_previews(connection)
    , m_commands(connection, m_hooks.prompts ? m_hooks.prompts : m_ownedPrompts.get())
    , m_usage(m_channel)
    , m_nodes(std::make_shared<GatewayNodesStore>(connection, m_hooks.nodesPollIntervalMs))
{
    if (!m_hooks.prompts)
        m_hooks.prompts = m_ownedPrompts.get();
    m_menuEnvironment = std::make_unique<MenuEnvironment>(*this);
    m_contentInputs = std::make_unique<ContentInputs>(*this);
    m_contentActions = std::make_unique<ContentActions>(*this);

    WorkActivityStore *store = m_activity.get();
    if (const auto key = connection.cachedMainSessionKey())
        store->setMainSessionKey(*key);
    connect(&connection, &GatewayConnection::mainSessionKeyChanged, store,
        [store](const QString &key) { store->setMainSessionKey(key); });
    if (m_hooks.installSinks) {
        SharedInstance<WorkActivitySink>::install(m_activity.get());
        SharedInstance<NodesErrorSink>::install(m_nodes.get());
    }

    const auto mirror = [this] { setChannelState(menuChannelState(m_channel.state())); };
    mirror();
    connect(&m_channel, &ControlChannel::stateChanged, this, mirror);
}

ControlChannelState menuChannelState(const ControlChannel::ConnectionState &state)
{
    using In = ControlChannel::ConnectionState::Kind;
    using Out = ControlChannelState::Kind;
    switch (state.kind) {
    case In::connecting:
        return { Out::connecting, {} };
    case In::connected:
        return { Out::connected, {} };
    case In::degraded:
        return { Out::degraded, state.reason };
    case In::disconnected:
        break;
    }
    return { Out::disconnected, {} };
}

GatewayStatusMenuEnvironment::~GatewayStatusMenuEnvironment()
{
    // Pushed activity has nowhere to go once the store is gone.
    SharedInstance<WorkActivitySink>::uninstall(m_activity.get());
    SharedInstance<NodesErrorSink>::uninstall(m_nodes.get());
}

void GatewayStatusMenuEnvironment::setChannelState(const ControlChannelState &state)
{
    if (state == m_channelState)
        return;
    m_channelState = state;
    Q_EMIT channelStateChanged();
}

MenuSessionsInjector::Services GatewayStatusMenuEnvironment::services()
{
    MenuSessionsInjector::Services services;
    services.environment = m_menuEnvironment.get();
    services.sessions = &m_sessions;
    services.usage = &m_usage;
    services.nodes = m_nodes.get();
    services.previews = &m_previews;
    services.commands = &m_commands;
    services.prompts = m_hooks.prompts;
    return services;
}

MenuContentInputs &GatewayStatusMenuEnvironment::contentInputs()
{
    return *m_contentInputs;
}

MenuContentActions &GatewayStatusMenuEnvironment::contentActions()
{
    return *m_contentActions;
}

} // namespace vantrel
