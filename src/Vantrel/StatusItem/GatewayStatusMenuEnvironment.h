#pragma once
// Everything the status item and its menu read, built over the app's gateway connection and
// its AppState: the sessions list, previews and commands, provider usage and daily cost, the
// node list, the work-activity store fed by pushed agent events, the microphone list, and the
// app-side readings (connection mode, remote target, pause, voice switches).
//
// The work-activity store is installed as the control channel's WorkActivitySink, so the
// channel's routing of pushed agent events reaches the icon; the main session's key follows
// each hello. The sessions list, provider usage and daily cost are asked through the control
// channel given in Hooks, and the menu's channel state mirrors it (tests may also set it with
// setChannelState()). What else the gateway side cannot tell comes in through Hooks (the
// local endpoint label, the health store, pairing counts, the window commands); every hook has a
// harmless default. Made once by makeGatewayStatusMenuEnvironment(); lives as long as
// the tray. Main thread only.
//
// Wiring the tray:
//   auto menu = makeGatewayStatusMenuEnvironment(GatewayConnection::shared(), appState, hooks);
//   parts.contentInputs = &menu->contentInputs();   parts.activity = &menu->activity();
//   parts.contentActions = &menu->contentActions(); parts.services = menu->services();
//   connect(&menu->microphones(), &AudioInputDeviceList::devicesChanged, &content, &MenuContent::audioDevicesChanged);
//   hooks.controlChannel = &ControlChannel::shared();
//   menu->activity().iconState() feeds the label's icon state.

#include "Vantrel/Connection/ControlChannel.h"
#include "Vantrel/Pairing/GatewayNodesStore.h"
#include "Vantrel/Sessions/GatewaySessionCommands.h"
#include "Vantrel/Sessions/GatewaySessionLoader.h"
#include "Vantrel/Sessions/GatewaySessionPreviewLoader.h"
#include "Vantrel/StatusItem/AudioInputDeviceList.h"
#include "Vantrel/StatusItem/MenuContentInputs.h"
#include "Vantrel/StatusItem/MenuSessionsInjector.h"
#include "Vantrel/StatusItem/StatusMenuEnvironment.h"
#include "Vantrel/Usage/GatewayUsageLoader.h"
#include "Vantrel/Usage/WorkActivityStore.h"

#include <QPointer>

#include <functional>
#include <memory>

namespace vantrel {

class AppState;
class GatewayConnection;
class HealthStore;

// The status line's reading of the health store; no store reads as pending.
MenuHealthStatus menuHealthStatus(const HealthStore *store);

// The menu's view of the control channel's state.
ControlChannelState menuChannelState(const ControlChannel::ConnectionState &state);

class GatewayStatusMenuEnvironment : public QObject
{
    Q_OBJECT
public:
    struct Hooks
    {
        // The channel the sessions, usage and cost loads go through (so their outcome marks
        // the link) and whose state the menu follows; unset: the app's shared channel.
        ControlChannel *controlChannel = nullptr;
        // Install the activity store and the node list as the connection side's sinks (the
        // control channel's job and tool events, the mode coordinator's node errors).
        bool installSinks = true;
        // "host:port" of the resolved local gateway endpoint; none while unresolved.
        std::function<std::optional<QString>()> localEndpointHostLabel;
        // Default: the configured local gateway port.
        std::function<int()> gatewayPort;
        // The health store the status line follows; unset: "Health pending".
        HealthStore *health = nullptr;
        std::function<int()> nodePairingPending, nodePairingRepairs, devicePairingPending, devicePairingRepairs;
        std::function<bool()> updaterAvailable, updateReady;
        // The menu's commands (each may be left unset).
        std::function<void(bool resetToChat)> openMainWindow;
        std::function<void()> openSettings, showQuickChat, checkForUpdates, quit;
        // The pending pairing lines bring the prompters' alerts back.
        std::function<void()> reviewNodePairing, reviewDevicePairing;
        std::function<void(bool)> setPushToTalkHotkeyEnabled, setPushToTalkShortcutsRegistered;
        // Default: the clock of the system.
        std::function<QDateTime()> now;
        // Alerts of the session commands; default: the desktop's message boxes.
        SessionActionPrompts *prompts = nullptr;
        // Node list spacing (tests shorten it).
        int nodesPollIntervalMs = 30000;
    };

    GatewayStatusMenuEnvironment(GatewayConnection &connection, AppState &state, Hooks hooks,
        std::unique_ptr<SessionActionPrompts> ownedPrompts, QObject *parent = nullptr);
    ~GatewayStatusMenuEnvironment() override;

    // The control channel's state, as the app's connection side reports it.
    void setChannelState(const ControlChannelState &state);
    ControlChannelState channelState() const { return m_channelState; }

    // What the status item's parts take.
    MenuSessionsInjector::Services services();
    MenuContentInputs &contentInputs();
    MenuContentActions &contentActions();
    WorkActivityStore &activity() { return *m_activity; }
    GatewayNodesStore &nodes() { return *m_nodes; }
    GatewaySessionPreviewLoader &previews() { return m_previews; }
    // Emits devicesChanged: connect it to MenuContent::audioDevicesChanged.
    AudioInputDeviceList &microphones() { return m_microphones; }
    AppState &appState() const { return m_state; }
    const Hooks &hooks() const { return m_hooks; }

Q_SIGNALS:
    void channelStateChanged();

private:
    class MenuEnvironment;
    class ContentInputs;
    class ContentActions;

    GatewayConnection &m_connection;
    AppState &m_state;
    Hooks m_hooks;
    std::unique_ptr<SessionActionPrompts> m_ownedPrompts;
    ControlChannel &m_channel;
    ControlChannelState m_channelState;

    GatewaySessionLoader m_sessions;
    GatewaySessionPreviewLoader m_previews;
    GatewaySessionCommands m_commands;
    GatewayUsageLoader m_usage;
    std::shared_ptr<GatewayNodesStore> m_nodes;
    std::shared_ptr<WorkActivityStore> m_activity = std::make_shared<WorkActivityStore>();
    AudioInputDeviceList m_microphones;
    std::unique_ptr<MenuEnvironment> m_menuEnvironment;
    std::unique_ptr<ContentInputs> m_contentInputs;
    std::unique_ptr<ContentActions> m_contentActions;
};

// Builds the status menu's environment over the gateway connection and the app state.
// `hooks.prompts` unset: the session commands ask and report through message boxes.
std::unique_ptr<GatewayStatusMenuEnvironment> makeGatewayStatusMenuEnvironment(
    GatewayConnection &connection, AppState &state, GatewayStatusMenuEnvironment::Hooks hooks = {});

} // namespace vantrel
