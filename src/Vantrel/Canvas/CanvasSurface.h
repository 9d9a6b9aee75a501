#pragma once
// What the canvas controller needs of its panel: a web view inside a floating window. The
// panel's view (Canvas/Widgets, over Qt WebEngine) implements it; the controller and the
// manager stay free of widgets and are tested with a plain implementation.
//
// Frames are Qt's (origin top left); the controller turns the placement rules' y-up
// rectangles into them (CanvasPanelGeometry::YUpSpace).

#include "VantrelKit/Platform/JavaScriptEvaluator.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QRect>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <memory>

namespace vantrel {

class CanvasSurface
{
public:
    // The panel's reports, all on the main thread.
    struct Hooks
    {
        // A "vantrel:" link a canvas page's main frame navigated to.
        std::function<void(const QUrl &)> deepLink;
        // A link for the system opener ("mailto:").
        std::function<void(const QUrl &)> openExternally;
        // A message the page posted to "vantrelCanvasA2UIAction" (its JSON text), with the
        // page's URL at that moment.
        std::function<void(const QString &bodyJson, const QUrl &page)> a2uiMessage;
        // A page finished loading (also after reloads).
        std::function<void()> loadFinished;
        // The chrome's close button.
        std::function<void()> closeRequested;
        // The user moved the panel or ended a resize.
        std::function<void()> frameChanged;
    };

    // What the panel is made with.
    struct Setup
    {
        QString sessionKey;
        QString canvasRoot;
        // Injected at document creation, main frame, main world.
        QString bridgeScript;
        bool developerTools = false;
        Hooks hooks;
    };

    virtual ~CanvasSurface() = default;

    virtual void load(const QUrl &url) = 0;
    virtual QUrl currentUrl() const = 0;
    virtual void reload() = 0;
    virtual JavaScriptEvaluator &evaluator() = 0;
    // A picture of the page as shown (device pixels); null when there is none.
    virtual QCoro::Task<QImage> snapshot() = 0;

    // Sets the frame (Qt coordinates), shows the panel above others and focuses the page.
    virtual void present(const QRect &frame) = 0;
    virtual void setFrame(const QRect &frame) = 0;
    virtual QRect frame() const = 0;
    virtual void hide() = 0;
    virtual bool isShown() const = 0;
};

using CanvasSurfaceFactory = std::function<std::unique_ptr<CanvasSurface>(CanvasSurface::Setup)>;

} // namespace vantrel
