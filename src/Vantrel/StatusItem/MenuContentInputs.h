#pragma once
// What the status menu's fixed content reads and drives of the app: implemented over AppState
// and the health, pairing, update and voice services.

#include "Vantrel/Health/HealthState.h"
#include "Vantrel/StatusItem/StatusMenuEnvironment.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

namespace vantrel {

// The health store's state as the status line reads it (menuHealthStatus() maps it).
struct MenuHealthStatus
{
    HealthState state;
    std::optional<QString> degradedSummary; // the store's summary, when it has one
    bool isRefreshing = false;
    std::optional<QDateTime> lastSuccess;
};

struct AudioInputDevice
{
    QString uid;
    QString name;
    friend bool operator==(const AudioInputDevice &, const AudioInputDevice &) = default;
};

// What the menu content reads and writes of the app; implemented over AppState and the
// health, pairing and update services.
class MenuContentInputs : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    virtual MenuConnectionMode connectionMode() const = 0;
    virtual bool isPaused() const = 0;
    virtual void setPaused(bool paused) = 0;
    virtual bool talkEnabled() const = 0;
    virtual bool voiceWakeSupported() const = 0;
    virtual bool plinderEnabled() const = 0;
    virtual bool voicePushToTalkEnabled() const = 0;
    virtual QString voiceWakeMicID() const = 0;
    virtual void setVoiceWakeMicName(const QString &name) = 0;
    virtual MenuHealthStatus health() const = 0;
    virtual int nodePairingPending() const = 0;
    virtual int nodePairingRepairs() const = 0;
    virtual int devicePairingPending() const = 0;
    virtual int devicePairingRepairs() const = 0;
    virtual bool updaterAvailable() const = 0; // an updater exists and is available
    virtual bool updateReady() const = 0;
    virtual QDateTime now() const = 0;

Q_SIGNALS:
    void changed();
    void plinderEnabledChanged();
    void voicePushToTalkEnabledChanged();
};

// The commands of the menu and the voice services it drives.
class MenuContentActions
{
public:
    virtual ~MenuContentActions() = default;
    virtual void openMainWindow(bool resetToChat) = 0;
    virtual void openSettings() = 0;
    virtual void showQuickChat() = 0;
    virtual void setTalkEnabled(bool enabled) = 0;
    virtual void checkForUpdates() = 0;
    virtual void quit() = 0;
    // Shows the pending pairing request's alert again (the menu's pending line).
    virtual void reviewNodePairing() = 0;
    virtual void reviewDevicePairing() = 0;
    virtual void setPushToTalkHotkeyEnabled(bool enabled) = 0;
    virtual void setPushToTalkShortcutsRegistered(bool registered) = 0;
    // Connected microphones and the set of live input devices (empty: unknown).
    virtual QList<AudioInputDevice> connectedMicrophones() = 0;
    virtual QSet<QString> aliveInputDeviceUIDs() = 0;
};

} // namespace vantrel
