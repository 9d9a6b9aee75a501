#pragma once
// One session's canvas: its folder, its panel (a web view in a floating window, made through
// CanvasSurface), the folder watcher that reloads the page, what the panel was last asked to
// show, its saved frame, its debug line and its agent-to-UI actions. The canvas manager
// makes one per session and drives it. Main thread.

#include "Vantrel/Canvas/CanvasSurface.h"
#include "Vantrel/Connection/GatewayRequestRecords.h"
#include "VantrelIPC/IpcSchema.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QRectF>

#include <functional>
#include <memory>
#include <optional>

namespace vantrel {

class CanvasFolderWatcher;
class UserDefaults;

// What every controller shares; the manager holds it.
struct CanvasEnvironment
{
    CanvasSurfaceFactory makeSurface;
    std::shared_ptr<UserDefaults> defaults;
    // Where a panel is anchored (Qt coordinates); none: the mouse position.
    std::function<std::optional<QRect>()> anchor;
    // The bridge script's values.
    QString deepLinkKey;
    QString machineName;
    QString instanceId;
    bool developerTools = false;
    int watchDelayMs = 120;
    // Folder of the snapshots written without an output path (made 0700 on first use).
    QString snapshotFolder;
    // The gateway's canvas host URL, whose exact origin may post agent-to-UI actions.
    std::function<std::optional<QString>()> canvasHostUrl;
    std::function<QCoro::Task<GatewayAgentResult>(GatewayAgentInvocation)> sendAgent;
    // Asks for the local gateway before an action is sent (local mode only).
    std::function<void()> wantLocalGateway;
    std::function<void(const QUrl &)> deepLink;
    std::function<void(const QUrl &)> openExternally;
    // Screens' available areas: none means "ask QGuiApplication".
    std::function<QList<QRect>()> availableAreas;
    std::function<QList<QRect>()> screenFrames;
    std::function<double()> primaryHeight;
    // Keeps the voice transcript overlay, when it is on screen, above a panel just shown.
    std::function<void()> keepVoiceOverlayInFront;
};

class CanvasWindowController : public QObject
{
    Q_OBJECT
public:
    // Makes the session folder (throws CanvasError when it cannot), the panel and the watcher.
    CanvasWindowController(QString sessionKey, QString root, std::shared_ptr<const CanvasEnvironment> environment,
        QObject *parent = nullptr);
    ~CanvasWindowController() override;

    const QString &sessionKey() const { return m_sessionKey; }
    const QString &sessionDir() const { return m_sessionDir; }
    CanvasSurface &surface() { return *m_surface; }
    const std::optional<QString> &currentTarget() const { return m_currentTarget; }

    std::optional<CanvasPlacement> preferredPlacement;
    std::function<void(bool)> onVisibilityChanged;

    void presentAnchoredPanel();
    void showCanvas(const std::optional<QString> &path);
    void hideCanvas();
    // The window closes (the manager drops the controller afterwards).
    void close();
    void load(const QString &target);
    // Writes a PNG of the page; returns its path. Throws CanvasError.
    QCoro::Task<QString> snapshot(std::optional<QString> outPath);
    bool shouldAutoNavigateToA2UI(const std::optional<QString> &lastAutoTarget) const;
    void updateDebugStatus(bool enabled, std::optional<QString> title, std::optional<QString> subtitle);

    // The frame the panel would take now, y-up (exposed for tests).
    QRect placedFrame();
    // Called by the watcher; public for tests.
    void reloadIfNeeded();

private:
    void applyDebugStatus();
    void storeFrame();
    void handleA2UIMessage(const QString &bodyJson, const QUrl &page);

    QString m_sessionKey;
    QString m_root;
    QString m_sessionDir;
    std::shared_ptr<const CanvasEnvironment> m_env;
    std::unique_ptr<CanvasSurface> m_surface;
    std::unique_ptr<CanvasFolderWatcher> m_watcher;
    std::optional<QString> m_currentTarget;
    bool m_debugEnabled = false;
    std::optional<QString> m_debugTitle;
    std::optional<QString> m_debugSubtitle;
};

} // namespace vantrel
