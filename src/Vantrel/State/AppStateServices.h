#pragma once
// What the application state calls in other components when a setting changes. Each call has
// a no-op default so the state works before those components exist; the application wires
// the real ones, tests record the calls.

#include <QCoro/QCoroTask>
#include <QStringList>

namespace vantrel {

class AppState;

class AppStateServices
{
public:
    virtual ~AppStateServices() = default;

    // Dock (taskbar) presence.
    virtual void updateDockVisibility() { }
    // Voice wake runtime: start, restart or stop listening to match the state.
    virtual QCoro::Task<void> refreshVoiceWakeRuntime(AppState &) { co_return; }
    // Talk mode loop and overlay.
    virtual QCoro::Task<void> setTalkModeEnabled(bool) { co_return; }
    // Canvas panel's debug line.
    virtual void refreshCanvasDebugStatus() { }
    // UI-automation bridge host.
    virtual QCoro::Task<void> startAutomationBridge() { co_return; }
    virtual QCoro::Task<void> stopAutomationBridge() { co_return; }
    // The app's own login agent.
    virtual QCoro::Task<bool> launchAgentStatus() { co_return false; }
    virtual QCoro::Task<void> setLaunchAgent(bool) { co_return; }
    // Microphone and speech recognition permissions.
    virtual bool voicePermissionsGranted() { return false; }
    virtual QCoro::Task<bool> ensureVoiceWakePermissions(bool /*interactive*/) { co_return false; }
    // Talk mode was asked for and could not start for want of them: tell the user why (its
    // overlay, which would say it, goes with the switch).
    virtual void talkModeRefused() { }
    // Gateway calls whose errors the connection drops.
    virtual QCoro::Task<void> voiceWakeSetTriggers(QStringList) { co_return; }
    virtual QCoro::Task<void> talkMode(bool /*enabled*/, QString /*phase*/) { co_return; }
};

} // namespace vantrel
