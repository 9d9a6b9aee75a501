#pragma once
// The app's web views (the canvas panel and the chat's HTML artifact preview), loaded on first
// use from their plugin next to the executable or in the installed layout's library folder. Qt WebEngine and the Qt
// Quick and Qml libraries under it cost about 25 MiB of resident memory once mapped, and most sessions show neither;
// the app starts without them and the first canvas or preview loads them.

#include "Vantrel/Canvas/CanvasSurface.h"
#include "Vantrel/Chat/Widgets/ChatWidgetSupport.h"

#include <QStringList>

#include <memory>

namespace vantrel {

class WebViewPlugin
{
public:
    // The plugin's file name without prefix or suffix.
    static constexpr const char *libraryName = "vantrel-webview";

    // Loads from the first of these folders that has the plugin, when a view is first asked
    // for. When none loads, it logs why once and makes no views: the canvas answers "canvas
    // not available" and HTML artifacts show their source.
    explicit WebViewPlugin(QStringList folders);

    CanvasSurfaceFactory canvasSurfaces() const;
    ChatViewEnvironment::HtmlPreviewFactory htmlPreviews() const;

    // Where the app looks: AppPluginFolders (beside the executable, then the installed plugin folder).
    static QStringList defaultFolders();
    static QStringList defaultFolders(const QString &applicationDir);

    // Why the web engine must not start, or empty. As root, Chromium refuses to start with
    // its sandbox on and ends the process; the sandbox stays on, and the web views are
    // unavailable unless the user turned the sandbox off for this process.
    static QString refusalForRoot(uint effectiveUserId, bool sandboxDisabled, const QByteArray &engineFlags);

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace vantrel
