#pragma once
// The state and operations of the Debug settings tab, apart from its view: the attach-only
// switch, the icon override, the deep-link key and its sample link, the port check and the
// guarded kill, the SSH tunnel reset, the project root, the session store path, the model
// catalog, the debug voice message and the canvas exercises. The view draws what this holds and
// calls these operations; `changed` follows every change of the state.
//
// Main thread only. The asynchronous operations run as tasks started by the caller; they are
// not serialised against each other except where a flag says so (port check button, catalog
// reload, debug voice). Every neighbour is reached through Dependencies, whose empty members
// take the application's live services.

#include "Vantrel/Connection/CanvasManaging.h"
#include "Vantrel/Debug/DebugActions.h"
#include "Vantrel/Gateway/PortGuardian.h"
#include "Vantrel/Gateway/ToolContext.h"
#include "Vantrel/Usage/IconState.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace vantrel {

class UserDefaults;
struct ModelChoice;

class DebugSettingsController : public QObject
{
    Q_OBJECT
public:
    // Keys of the settings that only this tab reads and writes.
    static constexpr char modelCatalogPathKey[] = "vantrel.debug.modelCatalogPath";
    static constexpr char modelCatalogReloadBumpKey[] = "vantrel.debug.modelCatalogReloadBump";
    static constexpr char iconOverrideKey[] = "vantrel.debug.iconOverride";
    static constexpr char projectRootKey[] = "vantrel.gatewayProjectRootPath";

    struct Dependencies
    {
        std::shared_ptr<UserDefaults> defaults; // default: the standard defaults
        std::function<ToolContext()> toolContext; // default: ToolContext::current
        // Uninstalls the gateway's user service through the command-line tool.
        std::function<QCoro::Task<std::optional<QString>>()> uninstallGatewayService;
        // Puts the status icon under the override at once.
        std::function<void(IconOverrideSelection)> applyIconOverride;
        std::function<QCoro::Task<QList<PortGuardian::PortReport>>(ConnectionMode)> diagnosePorts;
        std::function<QCoro::Task<DebugActionResult>(qint64 pid)> killProcess;
        std::function<QCoro::Task<DebugActionResult>()> resetTunnel;
        // Throws ModelCatalogError (or another exception) when no catalog is found.
        std::function<QCoro::Task<QList<ModelChoice>>(QString path)> loadModels;
        std::function<QCoro::Task<DebugActionResult>()> sendDebugVoice;
        std::function<QCoro::Task<QString>()> deepLinkKey; // default: the deep-link handler's key
        CanvasManaging *canvas = nullptr; // default: the shared canvas manager
        std::function<QDateTime()> now; // default: the current time
        // The configuration file and the default session store file.
        std::function<QString()> configPath;
        std::function<QString()> defaultSessionStorePath;
    };

    explicit DebugSettingsController(QObject *parent = nullptr);
    explicit DebugSettingsController(Dependencies dependencies, QObject *parent = nullptr);
    ~DebugSettingsController() override;

    // ---- pure helpers ----
    static QString effectiveCanvasKey(const QString &typed);
    // The canvas sample page, stamped with `generated`.
    static QString samplePage(const QString &generated);
    // "vantrel://agent?message=Hello%20from%20deep%20link&key=<key>".
    static QString sampleDeepLink(const QString &key);
    // The key hidden but for its last four characters.
    static QString maskedKey(const QString &key);

    // ---- gateway startup ----
    bool launchAgentWriteDisabled() const { return m_launchAgentWriteDisabled; }
    const std::optional<QString> &launchAgentWriteError() const { return m_launchAgentWriteError; }
    // A change by the user: writes or removes the marker; on success turning it on uninstalls
    // the gateway's service (not awaited). A failed write puts the switch back to the marker.
    void setLaunchAgentWriteDisabled(bool disabled);
    QString markerPath() const;

    // ---- experiments ----
    QString iconOverrideRaw() const;
    void setIconOverrideRaw(const QString &raw);

    // ---- deep-link key ----
    QCoro::Task<void> loadDeepLinkKey();
    const QString &deepLinkKey() const { return m_deepLinkKey; }
    bool deepLinkKeyRevealed() const { return m_keyRevealed; }
    void setDeepLinkKeyRevealed(bool revealed);

    // ---- ports ----
    bool portCheckInFlight() const { return m_portCheckInFlight > 0; }
    const QList<PortGuardian::PortReport> &portReports() const { return m_portReports; }
    const std::optional<QString> &portKillStatus() const { return m_portKillStatus; }
    bool tunnelResetInFlight() const { return m_tunnelResetInFlight; }
    const std::optional<QString> &tunnelResetStatus() const { return m_tunnelResetStatus; }
    const std::optional<PortGuardian::ReportListener> &pendingKill() const { return m_pendingKill; }
    int gatewayPort() const;
    ConnectionMode connectionMode() const;

    QCoro::Task<void> runPortCheck();
    // A listener's Kill: only a pid of the last report is taken. An expected listener waits
    // for confirmation (killConfirmationRequested); another is killed at once.
    QCoro::Task<void> requestKill(qint32 pid);
    // The confirmation's answer for the listener awaiting it.
    QCoro::Task<void> confirmPendingKill();
    void cancelPendingKill();
    QCoro::Task<void> resetGatewayTunnel();

    // ---- paths ----
    const QString &gatewayRootInput() const { return m_gatewayRootInput; }
    void setGatewayRootInput(const QString &text) { m_gatewayRootInput = text; }
    void saveRelayRoot();
    void resetRelayRoot();
    const QString &sessionStorePath() const { return m_sessionStorePath; }
    void setSessionStorePath(const QString &text) { m_sessionStorePath = text; }
    const std::optional<QString> &sessionStoreSaveError() const { return m_sessionStoreSaveError; }
    void loadSessionStorePath();
    void saveSessionStorePath();
    QString modelCatalogPath() const;
    void setModelCatalogPath(const QString &path);
    std::optional<int> modelsCount() const { return m_modelsCount; }
    bool modelsLoading() const { return m_modelsLoading; }
    const std::optional<QString> &modelsError() const { return m_modelsError; }
    QCoro::Task<void> reloadModels();
    // A chosen file (absent: cancelled) becomes the catalog path and is loaded.
    QCoro::Task<void> catalogFileChosen(std::optional<QString> path);

    // ---- debug voice ----
    bool debugSendInFlight() const { return m_debugSendInFlight; }
    const std::optional<QString> &debugSendStatus() const { return m_debugSendStatus; }
    const std::optional<QString> &debugSendError() const { return m_debugSendError; }
    QCoro::Task<void> sendVoiceDebug();

    // ---- canvas ----
    const QString &canvasSessionKey() const { return m_canvasSessionKey; }
    void setCanvasSessionKey(const QString &key) { m_canvasSessionKey = key; }
    const QString &canvasEvalJS() const { return m_canvasEvalJS; }
    void setCanvasEvalJS(const QString &script) { m_canvasEvalJS = script; }
    const std::optional<QString> &canvasStatus() const { return m_canvasStatus; }
    const std::optional<QString> &canvasError() const { return m_canvasError; }
    const std::optional<QString> &canvasEvalResult() const { return m_canvasEvalResult; }
    const std::optional<QString> &canvasSnapshotPath() const { return m_canvasSnapshotPath; }
    QCoro::Task<void> canvasPresent();
    void canvasHide();
    QCoro::Task<void> canvasWriteSamplePage();
    QCoro::Task<void> canvasEval();
    QCoro::Task<void> canvasSnapshot();

    // For previews and screenshots: state as an operation would have left it.
    void showPortReports(QList<PortGuardian::PortReport> reports);
    void showCanvasState(std::optional<QString> status, std::optional<QString> error, std::optional<QString> evalResult,
        std::optional<QString> snapshotPath);
    void showCatalogState(std::optional<int> count, std::optional<QString> error);
    void showLaunchAgentError(QString error);

Q_SIGNALS:
    void changed();
    // An expected listener waits for the user's confirmation (see confirmPendingKill()).
    void killConfirmationRequested(const PortGuardian::ReportListener &listener);

private:
    QCoro::Task<void> killConfirmed(qint32 pid);
    std::optional<PortGuardian::ReportListener> listedListener(qint32 pid) const;
    CanvasManaging &canvas() const;

    Dependencies m_deps;
    bool m_launchAgentWriteDisabled = false;
    std::optional<QString> m_launchAgentWriteError;
    QString m_deepLinkKey;
    bool m_keyRevealed = false;
    int m_portCheckInFlight = 0;
    QList<PortGuardian::PortReport> m_portReports;
    std::optional<QString> m_portKillStatus;
    bool m_tunnelResetInFlight = false;
    std::optional<QString> m_tunnelResetStatus;
    std::optional<PortGuardian::ReportListener> m_pendingKill;
    QString m_gatewayRootInput;
    QString m_sessionStorePath;
    std::optional<QString> m_sessionStoreSaveError;
    std::optional<int> m_modelsCount;
    bool m_modelsLoading = false;
    std::optional<QString> m_modelsError;
    bool m_debugSendInFlight = false;
    std::optional<QString> m_debugSendStatus;
    std::optional<QString> m_debugSendError;
    QString m_canvasSessionKey;
    QString m_canvasEvalJS;
    std::optional<QString> m_canvasStatus;
    std::optional<QString> m_canvasError;
    std::optional<QString> m_canvasEvalResult;
    std::optional<QString> m_canvasSnapshotPath;
};

} // namespace vantrel
