#include "AppStateShellServices.h"
#include "Vantrel/Connection/GatewayConnection.h"
#include "Vantrel/Permissions/AutomationBridgeHostCoordinator.h"
#include "Vantrel/Permissions/PermissionManager.h"
#include "Vantrel/Platform/AudioInputDeviceObserver.h"
#include "Vantrel/Platform/ProcessInfoSupport.h"
#include "Vantrel/Shell/DockIconManager.h"
#include "Vantrel/Shell/LaunchAgentManager.h"
#include "Vantrel/Shell/NotificationManager.h"
#include "Vantrel/Talk/TalkModeController.h"
#include "Vantrel/Talk/TalkModeRuntime.h"
#include "Vantrel/VoiceWake/VoiceWakeRuntime.h"
#include "VantrelKit/Async/Detached.h"
#include "VantrelKit/Lifetime/SharedInstance.h"
#include <QCoreApplication>

namespace vantrel {

void RootStateServices::updateDockVisibility()
{
    DockIconManager::shared().updateDockVisibility();
}

QCoro::Task<bool> RootStateServices::launchAgentStatus()
{
    co_return LaunchAgentManager::status();
}

QCoro::Task<void> RootStateServices::setLaunchAgent(bool enabled)
{
    LaunchAgentManager::set(enabled, QCoreApplication::applicationFilePath());
    co_return;
}

QCoro::Task<bool> RootStateServices::ensureVoiceWakePermissions(bool interactive)
{
    auto *permissions = SharedInstance<PermissionManager>::current();
    if (!permissions)
        co_return false;
    const bool granted = co_await permissions->ensureVoiceWakePermissions(interactive);
    co_return granted;
}

void RootStateServices::talkModeRefused()
{
    const QString why = AudioInputDeviceObserver::aliveInputDeviceUIDs().isEmpty()
        ? TalkModeRuntime::noInputDeviceProblem()
        : TalkModeRuntime::noModelProblem();
    runDetached(
        [](QString body) -> QCoro::Task<void> {
            co_await NotificationManager().send(QStringLiteral("Talk Mode"), std::move(body));
        }(why),
        QStringLiteral("Talk mode: tell why it cannot listen"));
}

QCoro::Task<void> RootStateServices::startAutomationBridge()
{
    if (auto *bridge = SharedInstance<AutomationBridgeHostCoordinator>::current())
        co_await bridge->startIfNeeded();
}

QCoro::Task<void> RootStateServices::stopAutomationBridge()
{
    if (auto *bridge = SharedInstance<AutomationBridgeHostCoordinator>::current())
        co_await bridge->stop();
}

bool RootStateServices::voicePermissionsGranted()
{
    return voiceWakeSupported() && !AudioInputDeviceObserver::aliveInputDeviceUIDs().isEmpty();
}

QCoro::Task<void> RootStateServices::refreshVoiceWakeRuntime(AppState &state)
{
    if (auto *runtime = SharedInstance<VoiceWakeRuntime>::current())
        runtime->refresh(VoiceWakeRuntime::settingsOf(state));
    co_return;
}

QCoro::Task<void> RootStateServices::setTalkModeEnabled(bool enabled)
{
    if (auto *talk = SharedInstance<TalkModeController>::current())
        co_await talk->setEnabled(enabled);
}

QCoro::Task<void> RootStateServices::talkMode(bool enabled, QString phase)
{
    if (auto *connection = SharedInstance<GatewayConnection>::current())
        co_await connection->talkMode(enabled, phase);
}

QCoro::Task<void> RootStateServices::voiceWakeSetTriggers(QStringList triggers)
{
    if (auto *connection = SharedInstance<GatewayConnection>::current())
        co_await connection->voiceWakeSetTriggers(std::move(triggers));
}

} // namespace vantrel
