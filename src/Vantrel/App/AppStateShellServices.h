#pragma once
// What the state store calls in the shell: the dock icon, the login item, voice wake's and talk
// mode's runtimes and permissions, the automation bridge; a runtime reached through its shared
// instance is left alone while none is installed.

#include "Vantrel/State/AppStateServices.h"

namespace vantrel {

class RootStateServices final : public AppStateServices
{
public:
    void updateDockVisibility() override;
    // The login item: an autostart entry that starts this executable, the installed one once
    // the app is installed. Written again when the state store applies what it read, so an
    // entry left by an older install names the binary that runs now.
    QCoro::Task<bool> launchAgentStatus() override;
    QCoro::Task<void> setLaunchAgent(bool enabled) override;
    QCoro::Task<bool> ensureVoiceWakePermissions(bool interactive) override;
    // Said as a notification (the tray's balloon where no notification service runs).
    void talkModeRefused() override;
    QCoro::Task<void> startAutomationBridge() override;
    QCoro::Task<void> stopAutomationBridge() override;
    // A microphone is listed and the speech model is installed (what the permission
    // backends of the two read), checked without asking.
    bool voicePermissionsGranted() override;
    QCoro::Task<void> refreshVoiceWakeRuntime(AppState &state) override;
    QCoro::Task<void> setTalkModeEnabled(bool enabled) override;
    QCoro::Task<void> talkMode(bool enabled, QString phase) override;
    QCoro::Task<void> voiceWakeSetTriggers(QStringList triggers) override;
};

} // namespace vantrel
