// The canvas manager's live dependencies: the gateway connection, the deep-link handler, the
// app's state and the standard user defaults.
#include "Vantrel/Canvas/CanvasPanelManager.h"

#include "Vantrel/Connection/ControlChannel.h"
#include "Vantrel/Connection/GatewayConnection.h"
#include "Vantrel/Gateway/GatewayProcessManager.h"
#include "Vantrel/Platform/UserDefaults.h"
#include "Vantrel/Shell/DeepLinkHandler.h"
#include "Vantrel/State/AppState.h"
#include "Vantrel/VoiceOverlay/VoiceWakeOverlayController.h"
#include "Vantrel/VoiceOverlay/VoiceWakeOverlayPanel.h"
#include "VantrelKit/Identity/InstanceIdentity.h"
#include "VantrelKit/Lifetime/SharedInstance.h"
#include "VantrelKit/Net/CanvasHostUrl.h"
#include "VantrelKit/Storage/VantrelNodeStorage.h"

#include <QDir>
#include <QStandardPaths>

#include "VantrelKit/Async/Detached.h"
#include <unistd.h>

namespace vantrel {

namespace {

CanvasPanelManager::DebugLine liveDebugLine()
{
    CanvasPanelManager::DebugLine line;
    AppState *state = SharedInstance<AppState>::current();
    if (!state)
        return line;
    line.enabled = state->debugPaneEnabled();
    switch (state->connectionMode()) {
    case ConnectionMode::unconfigured:
        line.title = QStringLiteral("Unconfigured");
        line.subtitle = QStringLiteral("unconfigured");
        break;
    case ConnectionMode::local:
        if (auto *gateway = SharedInstance<GatewayProcessManager>::current())
            line.title = gateway->status().label();
        line.subtitle = QStringLiteral("local");
        break;
    case ConnectionMode::cloud:
    case ConnectionMode::remote: {
        line.title = QStringLiteral("Remote control");
        using Kind = ControlChannel::ConnectionState::Kind;
        if (auto *channel = SharedInstance<ControlChannel>::current()) {
            const auto &channelState = channel->state();
            switch (channelState.kind) {
            case Kind::disconnected:
                line.subtitle = QStringLiteral("Disconnected");
                break;
            case Kind::connecting:
                line.subtitle = QStringLiteral("Connecting…");
                break;
            case Kind::connected:
                line.subtitle = QStringLiteral("Connected");
                break;
            case Kind::degraded:
                line.subtitle = channelState.reason.isEmpty() ? QStringLiteral("Degraded") : channelState.reason;
                break;
            }
        }
        break;
    }
    }
    return line;
}

} // namespace

QString CanvasPanelManager::Dependencies::liveCanvasRoot()
{
    // The data folder's path ends in "/": joined as it is, the root would hold a "//".
    return QDir::cleanPath(VantrelNodeStorage::appSupportDir() + QStringLiteral("/canvas"));
}

CanvasPanelManager::Dependencies CanvasPanelManager::Dependencies::live(CanvasSurfaceFactory makeSurface)
{
    Dependencies deps;
    deps.canvasRoot = liveCanvasRoot();
    CanvasEnvironment &env = deps.environment;
    env.makeSurface = std::move(makeSurface);
    env.defaults = UserDefaults::standard();
    env.deepLinkKey = DeepLinkHandler::canvasUnattendedKey();
    env.machineName = InstanceIdentity::displayName();
    env.instanceId = InstanceIdentity::instanceId();
    env.developerTools = false;
    if (auto *state = SharedInstance<AppState>::current())
        env.developerTools = state->debugPaneEnabled();
    // A per-user folder inside the runtime or temporary folder, made private on first use.
    QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    env.snapshotFolder = base + QStringLiteral("/vantrel-canvas-snapshots-%1").arg(getuid());
    env.canvasHostUrl = []() -> std::optional<QString> {
        auto *connection = SharedInstance<GatewayConnection>::current();
        if (!connection)
            return std::nullopt;
        // The gateway names its canvas host as it sees itself: a loopback host is re-pointed at
        // the address this app reaches the gateway by, and a wss connection asks for https.
        return canonicalizeCanvasHostUrl(connection->canvasHostUrl(), connection->configuredURL());
    };
    env.sendAgent = [](GatewayAgentInvocation invocation) -> QCoro::Task<GatewayAgentResult> {
        GatewayAgentResult result = co_await GatewayConnection::shared().sendAgent(std::move(invocation));
        co_return result;
    };
    env.wantLocalGateway = [] {
        AppState *state = SharedInstance<AppState>::current();
        if (state && state->connectionMode() == ConnectionMode::local)
            if (auto *gateway = SharedInstance<GatewayProcessManager>::current())
                gateway->setActive(true);
    };
    env.keepVoiceOverlayInFront = [] {
        VoiceWakeOverlayController *overlay = VoiceWakeOverlayController::current();
        if (overlay && overlay->model().isVisible && overlay->panel())
            overlay->panel()->orderFront();
    };
    env.deepLink = [](const QUrl &url) {
        if (auto *handler = SharedInstance<DeepLinkHandler>::current())
            runDetached(handler->handle(url), QStringLiteral("Canvas: open a deep link"));
    };
    // Through the links' gate: a page cannot open the mail program over and over.
    env.openExternally = [](const QUrl &url) {
        if (auto *handler = SharedInstance<DeepLinkHandler>::current())
            runDetached(handler->openExternally(url), QStringLiteral("Canvas: open a link externally"));
    };
    deps.subscribe = [] { return GatewayConnection::shared().subscribe(1); };
    deps.debugLine = liveDebugLine;
    deps.onPanelVisibilityChanged = [](bool visible) {
        if (auto *state = SharedInstance<AppState>::current())
            state->setCanvasPanelVisible(visible);
    };
    return deps;
}

} // namespace vantrel
