// The app's web views as a plugin it loads when one is first shown (see App/WebViewPlugin):
// Qt WebEngine, with Qt Quick and Qml under it, stays out of the process until then.
#include "Vantrel/Canvas/Widgets/WebCanvas/CanvasWebSurface.h"
#include "Vantrel/Chat/Widgets/WebPreview/ChatHtmlWebPreview.h"

#include <QtGlobal>

// Registers the canvas URL scheme (the web engine has not started yet: nothing in the process
// used it before this plugin was loaded) and hands out the canvas panel factory. Called once,
// before any view is made.
extern "C" Q_DECL_EXPORT void vantrelCanvasWebViewFactory(vantrel::CanvasSurfaceFactory *factory)
{
    vantrel::CanvasWebSurface::registerScheme();
    *factory = vantrel::CanvasWebSurface::factory();
}

// The chat's locked-down HTML artifact preview.
extern "C" Q_DECL_EXPORT void vantrelHtmlPreviewFactory(vantrel::ChatViewEnvironment::HtmlPreviewFactory *factory)
{
    *factory = vantrel::ChatHtmlWebPreview::factory();
}
