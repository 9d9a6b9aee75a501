#pragma once
// The one observable application state: the user's settings, the connection settings mirrored
// with the gateway's configuration file, and the transient state of the status icon.
//
// Lives on the main thread. Each setter stores the value, notifies observers only when it
// changed, and (outside preview) writes its user default and queues the reaction of the
// component acting on it, on every assignment, also of an unchanged value. Components are
// reached through AppStateServices; the configuration file through GatewayConfigAccess.

#include "AppStateServices.h"
#include "ExecApprovalQuickMode.h"
#include "GatewayConfigAccess.h"
#include "Vantrel/Connection/ConnectionModeSource.h"
#include "Vantrel/Connection/GatewayRemoteConfig.h"
#include "Vantrel/Support/ConnectionMode.h"
#include "VoiceWakeChime.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace vantrel {

class UserDefaults;

struct AppStateDependencies
{
    std::shared_ptr<UserDefaults> defaults;
    std::shared_ptr<AppStateServices> services;
    std::shared_ptr<GatewayConfigAccess> config;
    std::shared_ptr<ExecApprovalsDefaultsStore> execApprovals;
    // Unset: taken from the process (the VANTREL_RUNNING_TESTS switch; the platform check).
    std::optional<bool> runningTests;
    std::optional<bool> voiceWakeSupported;
    // The login name used to derive an SSH target; the current locale's identifier.
    std::function<QString()> loginName;
    std::function<QString()> currentLocaleID;
    // Delay of the outgoing trigger-word sync.
    int voiceWakeSyncDelayMs = 650;
};

class AppState : public QObject, public ConnectionModeSource
{
    Q_OBJECT
public:
    using ConnectionMode = vantrel::ConnectionMode;
    using RemoteTransport = vantrel::RemoteTransport;

    // The raw values of the status icon's debug override choices.
    static const QStringList &iconOverrideChoices();

    explicit AppState(bool preview, AppStateDependencies dependencies = {}, QObject *parent = nullptr);
    ~AppState() override;

    bool isPreview() const { return m_isPreview; }

    bool isPaused() const override { return m_isPaused; }
    bool launchAtLogin() const { return m_launchAtLogin; }
    bool onboardingSeen() const { return m_onboardingSeen; }
    bool debugPaneEnabled() const { return m_debugPaneEnabled; }
    bool plinderEnabled() const { return m_plinderEnabled; }
    const QStringList &plinderTriggerWords() const { return m_plinderTriggerWords; }
    const VoiceWakeChime &voiceWakeTriggerChime() const { return m_voiceWakeTriggerChime; }
    const VoiceWakeChime &voiceWakeSendChime() const { return m_voiceWakeSendChime; }
    bool iconAnimationsEnabled() const { return m_iconAnimationsEnabled; }
    bool showDockIcon() const { return m_showDockIcon; }
    const QString &voiceWakeMicID() const { return m_voiceWakeMicID; }
    const QString &voiceWakeMicName() const { return m_voiceWakeMicName; }
    const QString &voiceWakeLocaleID() const { return m_voiceWakeLocaleID; }
    const QStringList &voiceWakeAdditionalLocaleIDs() const { return m_voiceWakeAdditionalLocaleIDs; }
    bool voicePushToTalkEnabled() const { return m_voicePushToTalkEnabled; }
    bool talkEnabled() const { return m_talkEnabled; }
    const std::optional<QString> &seamColorHex() const { return m_seamColorHex; }
    const QString &iconOverride() const { return m_iconOverride; }
    bool isWorking() const { return m_isWorking; }
    bool hasUnreadMessage() const { return m_hasUnreadMessage; }
    bool earBoostActive() const { return m_earBoostActive; }
    int blinkTick() const { return m_blinkTick; }
    int sendCelebrationTick() const { return m_sendCelebrationTick; }
    bool heartbeatsEnabled() const { return m_heartbeatsEnabled; }
    ConnectionMode connectionMode() const override { return m_connectionMode; }
    RemoteTransport remoteTransport() const { return m_remoteTransport; }
    bool canvasEnabled() const { return m_canvasEnabled; }
    ExecApprovalQuickMode execApprovalMode() const { return m_execApprovalMode; }
    bool canvasPanelVisible() const { return m_canvasPanelVisible; }
    bool automationBridgeEnabled() const { return m_automationBridgeEnabled; }
    const QString &remoteTarget() const { return m_remoteTarget; }
    const QString &remoteUrl() const { return m_remoteUrl; }
    const QString &remoteToken() const { return m_remoteToken; }
    bool remoteTokenDirty() const { return m_remoteTokenDirty; }
    bool remoteTokenUnsupported() const { return m_remoteTokenUnsupported; }
    const QString &remoteIdentity() const { return m_remoteIdentity; }
    const QString &remoteProjectRoot() const { return m_remoteProjectRoot; }
    const QString &remoteCliPath() const { return m_remoteCliPath; }

    void setIsPaused(bool value);
    void setLaunchAtLogin(bool value);
    void setOnboardingSeen(bool value);
    void setDebugPaneEnabled(bool value);
    void setPlinderEnabled(bool value);
    void setPlinderTriggerWords(const QStringList &value);
    void setVoiceWakeTriggerChime(const VoiceWakeChime &value);
    void setVoiceWakeSendChime(const VoiceWakeChime &value);
    void setIconAnimationsEnabled(bool value);
    void setShowDockIcon(bool value);
    void setVoiceWakeMicID(const QString &value);
    void setVoiceWakeMicName(const QString &value);
    void setVoiceWakeLocaleID(const QString &value);
    void setVoiceWakeAdditionalLocaleIDs(const QStringList &value);
    void setVoicePushToTalkEnabled(bool value);
    void setTalkEnabledFlag(bool value);
    void setSeamColorHex(const std::optional<QString> &value);
    void setIconOverride(const QString &value);
    void setIsWorking(bool value);
    void setHasUnreadMessage(bool value);
    void setEarBoostActive(bool value);
    void setBlinkTick(int value);
    void setSendCelebrationTick(int value);
    void setHeartbeatsEnabled(bool value);
    void setConnectionMode(ConnectionMode value);
    void setRemoteTransport(RemoteTransport value);
    void setCanvasEnabled(bool value);
    void setExecApprovalMode(ExecApprovalQuickMode value);
    // The quick mode as the exec approvals settings follow it: writes the defaults' security
    // but keeps the ask mode the settings stored.
    void syncExecApprovalMode(ExecApprovalQuickMode value);
    void setCanvasPanelVisible(bool value);
    void setAutomationBridgeEnabled(bool value);
    void setRemoteTarget(const QString &value);
    void setRemoteUrl(const QString &value);
    void setRemoteToken(const QString &value);
    void setRemoteTokenDirty(bool value);
    void setRemoteTokenUnsupported(bool value);
    void setRemoteIdentity(const QString &value);
    void setRemoteProjectRoot(const QString &value);
    void setRemoteCliPath(const QString &value);

    // Connection settings and the configuration file.
    void syncGatewayConfigNow();
    void applyCloudGatewayDefaultsForOnboardingIfNeeded();
    // The last failed write of the configuration file, kept until a write succeeds.
    std::optional<QString> lastConfigSyncError() const { return m_lastConfigSyncError; }

    // Voice and talk switches.
    QCoro::Task<void> setVoiceWakeEnabled(bool enabled);
    QCoro::Task<void> setTalkEnabled(bool enabled);
    void applyGlobalVoiceWakeTriggers(const QStringList &triggers);
    void triggerVoiceEars(std::optional<double> ttlSeconds = std::nullopt);
    void stopVoiceEars();

    // The pieces of the configuration write-back, exposed for tests.
    struct SyncResult
    {
        GatewayConfigAccess::Object root;
        bool changed = false;
    };
    static SyncResult syncedGatewayRoot(const GatewayConfigAccess::Object &root, ConnectionMode mode,
        RemoteTransport transport, const QString &remoteTarget, const QString &remoteIdentity, const QString &remoteUrl,
        const QString &remoteToken, bool remoteTokenDirty, const QString &hostedEndpoint, const QString &hostedToken);
    static std::optional<QString> remoteHost(const QString &urlText);
    static bool updateGatewayString(GatewayConfigAccess::Object &object, const QString &key, const QString &value);
    static SyncResult updatedRemoteGatewayConfig(const GatewayConfigAccess::Object &remote, RemoteTransport transport,
        const QString &remoteUrl, const std::optional<QString> &sshHost, const QString &remoteTarget,
        const QString &remoteIdentity, const QString &remoteToken, bool remoteTokenDirty);

Q_SIGNALS:
    void isPausedChanged();
    void launchAtLoginChanged();
    void onboardingSeenChanged();
    void debugPaneEnabledChanged();
    void plinderEnabledChanged();
    void plinderTriggerWordsChanged();
    void voiceWakeTriggerChimeChanged();
    void voiceWakeSendChimeChanged();
    void iconAnimationsEnabledChanged();
    void showDockIconChanged();
    void voiceWakeMicIDChanged();
    void voiceWakeMicNameChanged();
    void voiceWakeLocaleIDChanged();
    void voiceWakeAdditionalLocaleIDsChanged();
    void voicePushToTalkEnabledChanged();
    void talkEnabledChanged();
    void seamColorHexChanged();
    void iconOverrideChanged();
    void isWorkingChanged();
    void hasUnreadMessageChanged();
    void earBoostActiveChanged();
    void blinkTickChanged();
    void sendCelebrationTickChanged();
    void heartbeatsEnabledChanged();
    void connectionModeChanged();
    void remoteTransportChanged();
    void canvasEnabledChanged();
    void execApprovalModeChanged();
    void canvasPanelVisibleChanged();
    void automationBridgeEnabledChanged();
    void remoteTargetChanged();
    void remoteUrlChanged();
    void remoteTokenChanged();
    void remoteTokenDirtyChanged();
    void remoteTokenUnsupportedChanged();
    void remoteIdentityChanged();
    void remoteProjectRootChanged();
    void remoteCliPathChanged();
    void lastConfigSyncErrorChanged();

private:
    template<typename T> bool assign(T &member, const T &value, void (AppState::*changed)());
    bool effectsEnabled() const { return !m_isPreview; }
    void queue(std::function<void()> work);
    void queueTask(std::function<QCoro::Task<void>()> work);
    void queueVoiceWakeRefresh();
    void syncGatewayConfigIfNeeded();
    void showStoredExecApprovalMode();

    void loadUserDefaults();
    void loadConnectionSettings();
    void startConfigWatcher();
    void applyConfigOverrides(const GatewayConfigAccess::Object &root);
    void applyRemoteTokenState(const GatewayRemoteConfig::TokenValue &state);
    void updateRemoteTarget(const QString &host);
    void scheduleVoiceWakeGlobalSyncIfNeeded();
    void setLastConfigSyncError(const std::optional<QString> &error);
    void storeChime(const QString &key, const VoiceWakeChime &chime);

    std::shared_ptr<UserDefaults> m_defaults;
    std::shared_ptr<AppStateServices> m_services;
    std::shared_ptr<GatewayConfigAccess> m_config;
    std::shared_ptr<ExecApprovalsDefaultsStore> m_execApprovals;
    std::function<QString()> m_loginName;
    bool m_voiceWakeSupported = false;
    int m_voiceWakeSyncDelayMs = 650;

    bool m_isPreview = false;
    bool m_isInitializing = true;
    bool m_configSyncQueued = false;
    bool m_isApplyingRemoteTokenConfig = false;
    std::unique_ptr<QObject> m_configWatcher;
    bool m_suppressVoiceWakeGlobalSync = false;
    QPointer<QTimer> m_voiceWakeGlobalSyncTimer;
    QPointer<QTimer> m_earBoostTimer;
    std::optional<QString> m_lastConfigSyncError;

    bool m_isPaused {};
    bool m_launchAtLogin {};
    bool m_onboardingSeen {};
    bool m_debugPaneEnabled {};
    bool m_plinderEnabled {};
    QStringList m_plinderTriggerWords {};
    VoiceWakeChime m_voiceWakeTriggerChime {};
    VoiceWakeChime m_voiceWakeSendChime {};
    bool m_iconAnimationsEnabled {};
    bool m_showDockIcon {};
    QString m_voiceWakeMicID {};
    QString m_voiceWakeMicName {};
    QString m_voiceWakeLocaleID {};
    QStringList m_voiceWakeAdditionalLocaleIDs {};
    bool m_voicePushToTalkEnabled {};
    bool m_talkEnabled {};
    std::optional<QString> m_seamColorHex {};
    QString m_iconOverride {};
    bool m_isWorking {};
    bool m_hasUnreadMessage {};
    bool m_earBoostActive {};
    int m_blinkTick {};
    int m_sendCelebrationTick {};
    bool m_heartbeatsEnabled {};
    ConnectionMode m_connectionMode {};
    RemoteTransport m_remoteTransport {};
    bool m_canvasEnabled {};
    ExecApprovalQuickMode m_execApprovalMode {};
    bool m_canvasPanelVisible {};
    bool m_automationBridgeEnabled {};
    QString m_remoteTarget {};
    QString m_remoteUrl {};
    QString m_remoteToken {};
    bool m_remoteTokenDirty {};
    bool m_remoteTokenUnsupported {};
    QString m_remoteIdentity {};
    QString m_remoteProjectRoot {};
    QString m_remoteCliPath {};
};

namespace AppStateStore {
// The app's state, as the composition root installed it.
AppState &shared();
} // namespace AppStateStore

} // namespace vantrel
