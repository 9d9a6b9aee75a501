#pragma once
// The General settings pane without its widgets: the app switches that are not plain AppState
// properties ("Vantrel active", "Allow Camera", the appearance), the remote test, the gateway
// status and readiness refreshes, the log reveal, the data export, the account deletion, the
// sign-up and legal addresses, and the reaction to "Allow Canvas" going off. The pane binds
// the other switches to the shared AppState directly.
//
// Main thread only. Every operation that waits is a task that returns at once to its caller's
// event loop; programs (environment check, `gateway status`) and requests never block it.
// Results that arrive after the model is gone are dropped. Texts from outside (probe failures,
// account service replies) are stored as they come; the pane shows them as plain text.

#include "Vantrel/Account/AccountEndpoints.h"
#include "Vantrel/Config/VantrelRuntimePaths.h"
#include "Vantrel/Connection/GatewayConnection.h"
#include "Vantrel/Discovery/GatewayDiscoverySelection.h"
#include "Vantrel/Gateway/GatewayEnvironment.h"
#include "Vantrel/GeneralPane/GeneralSettingsTexts.h"
#include "Vantrel/Remote/RemoteGatewayProbe.h"
#include "VantrelChatUI/ChatEventRecords.h"
#include "VantrelChatUI/ChatSessionRecords.h"

#include <QObject>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace vantrel {

class AppState;
class AuthStore;
class GatewayDiscoveryModel;
class GatewayProcessManager;
class HealthStore;
class LogRevealer;
class SignInAttempts;
class UserDefaults;

class GeneralSettingsModel : public QObject
{
    Q_OBJECT
public:
    struct Dependencies
    {
        AppState *state = nullptr;
        HealthStore *health = nullptr;
        GatewayProcessManager *gateway = nullptr;
        AuthStore *auth = nullptr;
        SignInAttempts *signInAttempts = nullptr;
        std::shared_ptr<UserDefaults> defaults;
        // A design-time pane: showing it starts no refresh.
        bool isPreview = false;

        std::function<QCoro::Task<RemoteGatewayProbeResult>()> probe;
        std::function<QCoro::Task<GatewayEnvironmentStatus>()> checkEnvironment;
        std::function<GatewayConnection::SnapshotPaths()> snapshotPaths;
        std::function<QCoro::Task<QString>()> mainSessionKey;
        std::function<QCoro::Task<std::optional<bool>>()> readDaemonLoaded;
        // Whether the app runs attach-only (it installs no gateway service); unset: no.
        std::function<bool()> attachOnly;
        // The state folder and configuration file computed from the environment.
        std::function<VantrelRuntimePaths()> computedPaths;

        std::function<QCoro::Task<chat::VantrelChatSessionsListResponse>()> listSessions;
        std::function<QCoro::Task<chat::VantrelChatHistoryPayload>(QString sessionKey)> chatHistory;
        // Where to save the export; none when the user cancels. The pane sets its dialog.
        std::function<QCoro::Task<std::optional<QString>>()> chooseExportPath;

        std::function<AccountEndpoints()> endpoints;
        // Used for the deletion; the model makes its own when null.
        QNetworkAccessManager *network = nullptr;
        std::function<void(const QUrl &)> openUrl;

        std::shared_ptr<LogRevealer> revealer;
        std::function<std::optional<QString>()> bestLogFile;
        std::function<QString()> logDir;

        std::function<void()> hideCanvas;
        // Remembers the picked gateway as the preferred one (node mode reconnects to it).
        std::function<void(const QString &stableID)> setPreferredGateway;
        // Unset: the configuration file.
        std::optional<GatewayDiscoverySelectionSupport::ConfigWriter> configWriter;
        std::chrono::milliseconds exportStatusLifetime { 4000 };
        // Runs the work after the delay (on this model's thread); unset: a timer.
        std::function<void(std::chrono::milliseconds, std::function<void()>)> later;

        // The app's shared instances and live services; the save dialog stays unset.
        static Dependencies live();
    };

    explicit GeneralSettingsModel(Dependencies dependencies, QObject *parent = nullptr);
    ~GeneralSettingsModel() override;

    AppState *state() const { return m_deps.state; }
    HealthStore *health() const { return m_deps.health; }
    GatewayProcessManager *gateway() const { return m_deps.gateway; }
    AuthStore *auth() const { return m_deps.auth; }
    bool isPreview() const { return m_deps.isPreview; }
    void setChooseExportPath(std::function<QCoro::Task<std::optional<QString>>()> choose);

    // "Vantrel active": the opposite of AppState's isPaused.
    bool isActive() const;
    void setActive(bool active);
    // "Allow Camera" ("vantrel.cameraEnabled", off when absent).
    bool cameraEnabled() const;
    void setCameraEnabled(bool enabled);
    // "vantrel.appearanceMode" ("system" when absent); a change is applied app-wide.
    QString appearanceMode() const;
    void setAppearanceMode(const QString &mode);
    // At launch, before the first window: the stored choice applied the way a change applies it.
    // Nothing stored: the desktop's palette stays untouched.
    static void applyStoredAppearance(const UserDefaults &defaults);

    // ---- the pane came on screen ----
    void paneShown();

    // ---- remote test ----
    const RemoteStatus &remoteStatus() const { return m_remoteStatus; }
    void startRemoteTest();
    QCoro::Task<void> testRemote();
    void applyDiscoveredGateway(const DiscoveredGateway &gateway);

    // ---- gateway status and readiness ----
    const GatewayEnvironmentStatus &gatewayStatus() const { return m_gatewayStatus; }
    const QString &runtimeStateDir() const { return m_runtimeStateDir; }
    const QString &runtimeConfigPath() const { return m_runtimeConfigPath; }
    const QString &runtimeMainSessionKey() const { return m_runtimeMainSessionKey; }
    bool runtimeLaunchAgentLoaded() const { return m_runtimeLaunchAgentLoaded; }
    bool runtimeAttachOnly() const { return m_runtimeAttachOnly; }
    // Start the flow and return at once.
    void refreshGatewayStatus();
    void refreshRuntimeDiagnostics();
    // The flows themselves (tests await them).
    QCoro::Task<void> runGatewayStatusRefresh();
    QCoro::Task<void> runRuntimeDiagnosticsRefresh();
    void retryHealth();
    // Reveals the newest log file; without one, the alert's texts (title, informative text).
    struct Alert
    {
        QString title;
        QString text;
    };
    std::optional<Alert> revealLogs();

    // ---- your data ----
    const std::optional<QString> &exportStatus() const { return m_exportStatus; }
    const std::optional<QString> &deleteStatus() const { return m_deleteStatus; }
    QCoro::Task<void> exportAllData();
    QCoro::Task<void> deleteAccount();

    // ---- account and legal pages ----
    // "<site>/auth/signup?source=mac-app&callback=vantrel://auth/callback&state=<attempt>".
    QUrl signUpUrl();
    void openSignUp();
    void signOut();
    QUrl legalUrl(const QString &path) const;
    void openLegal(const QString &path);

Q_SIGNALS:
    void cameraEnabledChanged();
    void appearanceModeChanged();
    void remoteStatusChanged();
    void gatewayStatusChanged();
    void runtimeChanged();
    void exportStatusChanged();
    void deleteStatusChanged();

private:
    void setRemoteStatus(RemoteStatus status);
    void setExportStatus(std::optional<QString> status);
    void setDeleteStatus(std::optional<QString> status);
    AccountEndpoints endpoints() const;

    Dependencies m_deps;
    std::unique_ptr<QNetworkAccessManager> m_ownNetwork;
    RemoteStatus m_remoteStatus;
    GatewayEnvironmentStatus m_gatewayStatus { GatewayEnvironmentKind::of(GatewayEnvironmentKind::Case::checking),
        std::nullopt, std::nullopt, std::nullopt, QStringLiteral("Checking…") };
    QString m_runtimeStateDir;
    QString m_runtimeConfigPath;
    QString m_runtimeMainSessionKey;
    bool m_runtimeLaunchAgentLoaded = false;
    bool m_runtimeAttachOnly = false;
    std::optional<QString> m_exportStatus;
    quint64 m_exportGeneration = 0;
    std::optional<QString> m_deleteStatus;
};

} // namespace vantrel
