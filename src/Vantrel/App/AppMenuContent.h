#pragma once
// What the status menu's fixed rows read and drive of the app: AppState for the switches, the
// lifecycle services for the windows and the chat. Health and pairing counts stay at their
// empty values until those stores exist; updates are never available on this platform.

#include "Vantrel/StatusItem/MenuContentInputs.h"

#include <QPointer>

#include <functional>
#include <memory>

namespace vantrel {

class AppLifecycleServices;
class AppState;

class AppMenuContent : public MenuContentInputs, public MenuContentActions
{
    Q_OBJECT
public:
    struct Commands
    {
        std::function<void()> toggleChat;
        std::function<void()> quit;
    };

    AppMenuContent(AppState *state, std::shared_ptr<AppLifecycleServices> services, Commands commands,
                   QObject *parent = nullptr);

    // MenuContentInputs
    MenuConnectionMode connectionMode() const override;
    bool isPaused() const override;
    void setPaused(bool paused) override;
    bool talkEnabled() const override;
    bool voiceWakeSupported() const override;
    bool plinderEnabled() const override;
    bool voicePushToTalkEnabled() const override;
    QString voiceWakeMicID() const override;
    void setVoiceWakeMicName(const QString &name) override;
    MenuHealthStatus health() const override { return {}; }
    int nodePairingPending() const override { return 0; }
    int nodePairingRepairs() const override { return 0; }
    int devicePairingPending() const override { return 0; }
    int devicePairingRepairs() const override { return 0; }
    bool updaterAvailable() const override { return false; }
    bool updateReady() const override { return false; }
    QDateTime now() const override { return QDateTime::currentDateTime(); }

    // MenuContentActions
    void openMainWindow(bool resetToChat) override;
    void openSettings() override;
    void showQuickChat() override;
    void setTalkEnabled(bool enabled) override;
    void checkForUpdates() override {}
    void quit() override;
    void setPushToTalkHotkeyEnabled(bool) override {}
    void setPushToTalkShortcutsRegistered(bool) override {}
    QList<AudioInputDevice> connectedMicrophones() override { return {}; }
    QSet<QString> aliveInputDeviceUIDs() override { return {}; }

private:
    QPointer<AppState> m_state;
    std::shared_ptr<AppLifecycleServices> m_services;
    Commands m_commands;
};

} // namespace vantrel
