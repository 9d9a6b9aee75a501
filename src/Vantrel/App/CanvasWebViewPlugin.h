#pragma once
// The canvas panel's web view, loaded on first use from its plugin next to the executable.
// Qt WebEngine and the Qt Quick and Qml libraries under it cost about 30 MiB of resident
// memory once mapped, and most sessions never show a canvas; the app starts without them and
// the first presented canvas loads them.

#include "Vantrel/Canvas/CanvasSurface.h"

#include <QStringList>

namespace vantrel {

class CanvasWebViewPlugin
{
public:
    // The plugin's file name without prefix or suffix.
    static constexpr const char *libraryName = "vantrel-canvas-webview";

    // A factory that loads the plugin from the first of these folders that has it, when it is
    // first asked for a panel. When none loads, it logs why once and makes no panel (the
    // canvas answers "canvas not available").
    static CanvasSurfaceFactory lazyFactory(QStringList folders);
    // The executable's own folder.
    static QStringList defaultFolders();

    // Why the web engine must not start, or empty. As root, Chromium refuses to start with
    // its sandbox on and ends the process; the sandbox stays on, and the canvas is unavailable
    // unless the user turned the sandbox off for this process.
    static QString refusalForRoot(uint effectiveUserId, bool sandboxDisabled, const QByteArray &engineFlags);
};

} // namespace vantrel
