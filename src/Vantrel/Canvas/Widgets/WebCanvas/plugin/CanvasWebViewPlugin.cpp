// The canvas web view as a plugin the app loads when a canvas is first presented (see
// App/CanvasWebViewPlugin): Qt WebEngine, with Qt Quick and Qml under it, stays out of the
// process until then.
#include "Vantrel/Canvas/Widgets/WebCanvas/CanvasWebSurface.h"

#include <QtGlobal>

// Registers the canvas URL scheme (the web engine has not started yet: nothing in the process
// used it before this plugin was loaded) and hands out the panel factory. Called once.
extern "C" Q_DECL_EXPORT void vantrelCanvasWebViewFactory(vantrel::CanvasSurfaceFactory *factory)
{
    vantrel::CanvasWebSurface::registerScheme();
    *factory = vantrel::CanvasWebSurface::factory();
}
