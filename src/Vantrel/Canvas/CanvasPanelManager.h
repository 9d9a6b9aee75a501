#pragma once
// The canvas's single entry point: at most one panel, bound to one session. It makes the
// canvas root, decides what each show request reports, follows the gateway's hello snapshots
// to move a panel showing nothing in particular to the canvas host's agent-to-UI page, and
// keeps the panel's debug line current. The node's canvas commands and the Debug tab reach it
// through CanvasManaging; settings through CanvasPanelHost. Main thread.

#include "Vantrel/Canvas/CanvasWindowController.h"
#include "Vantrel/Connection/CanvasDebugStatus.h"
#include "Vantrel/Connection/CanvasManaging.h"
#include "Vantrel/Connection/CanvasPanelHost.h"
#include "VantrelKit/Async/BufferedStream.h"
#include "VantrelKit/Async/CancellationToken.h"
#include "VantrelKit/Gateway/GatewayPush.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

namespace vantrel {

class CanvasPanelManager : public QObject, public CanvasManaging, public CanvasPanelHost, public CanvasDebugStatus
{
    Q_OBJECT
public:
    struct DebugLine
    {
        bool enabled = false;
        QString title;
        QString subtitle;
    };

    struct Dependencies
    {
        CanvasEnvironment environment;
        // The folder that holds every session's folder.
        QString canvasRoot;
        // The gateway's pushes (the last hello first); none: no auto-navigation on connect.
        std::function<BufferedStream<GatewayPush>()> subscribe;
        std::function<DebugLine()> debugLine;
        std::function<void(bool)> onPanelVisibilityChanged;

        // The app's wiring: the gateway connection, the deep-link handler, the status item
        // anchor, the panel over Qt WebEngine (given by the caller, who links it).
        static Dependencies live(CanvasSurfaceFactory makeSurface);
        // The app's canvas root, "<data folder>/Vantrel/canvas", as a clean path: callers
        // (the Debug tab's sample page) refuse a folder path that is not.
        static QString liveCanvasRoot();
    };

    explicit CanvasPanelManager(Dependencies dependencies, QObject *parent = nullptr);
    ~CanvasPanelManager() override;

    // Makes this the shared canvas (CanvasManager, CanvasPanelHost, CanvasDebugStatus) until
    // the returned guard is dropped.
    std::shared_ptr<void> installShared();

    QCoro::Task<CanvasShowResult> showDetailed(
        QString sessionKey, std::optional<QString> target, std::optional<CanvasPlacement> placement) override;
    QCoro::Task<QString> eval(QString sessionKey, QString javaScript) override;
    QCoro::Task<QString> snapshot(QString sessionKey, std::optional<QString> outPath) override;
    void hideCanvas() override;
    void hide(QString sessionKey) override;
    void refreshDebugStatus() override;

    CanvasWindowController *panelController() const { return m_panel.get(); }
    std::optional<QString> panelSessionKey() const { return m_panelSessionKey; }
    std::optional<QString> lastAutoA2UIUrl() const { return m_lastAutoA2UIUrl; }
    const QString &canvasRoot() const { return m_deps.canvasRoot; }

    // One gateway push (public for tests; the observer calls it).
    void handleGatewayPush(const GatewayPush &push);

private:
    CanvasShowResult makeShowResult(const QString &directory, const std::optional<QString> &target,
        const std::optional<QString> &effectiveTarget) const;
    void maybeAutoNavigate(CanvasWindowController *controller, const std::optional<QString> &a2uiUrl);
    void startGatewayObserver();
    QCoro::Task<void> observe(BufferedStream<GatewayPush> stream, CancellationToken cancel);
    void wireVisibility(CanvasWindowController *controller);

    Dependencies m_deps;
    std::shared_ptr<const CanvasEnvironment> m_env;
    std::unique_ptr<CanvasWindowController> m_panel;
    std::optional<QString> m_panelSessionKey;
    std::optional<QString> m_lastAutoA2UIUrl;
    CancellationToken m_watch;
};

} // namespace vantrel
