#include "Vantrel/App/WebViewPlugin.h"

#include "VantrelKit/Logging/Logger.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

#include <unistd.h>

namespace vantrel {

struct WebViewPlugin::State
{
    QStringList folders;
    bool tried = false;
    CanvasSurfaceFactory canvasSurfaces;
    ChatViewEnvironment::HtmlPreviewFactory htmlPreviews;

    // Loads the plugin the first time either view is asked for.
    void ensureLoaded()
    {
        if (tried)
            return;
        tried = true;
        const Logger log = Logger::make(QStringLiteral("webview"));
        // The engine would end the whole process; the views are unavailable instead.
        const QString refusal = refusalForRoot(::geteuid(),
            qEnvironmentVariableIntValue("QTWEBENGINE_DISABLE_SANDBOX") != 0, qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"));
        if (!refusal.isEmpty()) {
            log.error(QStringLiteral("web views not started: ") + refusal);
            return;
        }
        using CanvasEntry = void (*)(CanvasSurfaceFactory *);
        using PreviewEntry = void (*)(ChatViewEnvironment::HtmlPreviewFactory *);
        QStringList failures;
        for (const QString &folder : std::as_const(folders)) {
            // The library is never unloaded (a QLibrary going away leaves it loaded): views made
            // by its factories run its code until the process ends.
            QLibrary library(folder + QLatin1Char('/') + QLatin1String(libraryName));
            const auto canvas = reinterpret_cast<CanvasEntry>(library.resolve("vantrelCanvasWebViewFactory"));
            const auto preview = reinterpret_cast<PreviewEntry>(library.resolve("vantrelHtmlPreviewFactory"));
            if (!canvas || !preview) {
                failures.append(library.errorString());
                continue;
            }
            canvas(&canvasSurfaces);
            preview(&htmlPreviews);
            log.info(QStringLiteral("web views loaded from %1").arg(library.fileName()));
            return;
        }
        log.error(QStringLiteral("web views not available: %1").arg(failures.join(QStringLiteral("; "))));
    }
};

WebViewPlugin::WebViewPlugin(QStringList folders)
    : m_state(std::make_shared<State>())
{
    m_state->folders = std::move(folders);
}

CanvasSurfaceFactory WebViewPlugin::canvasSurfaces() const
{
    return [state = m_state](CanvasSurface::Setup setup) -> std::unique_ptr<CanvasSurface> {
        state->ensureLoaded();
        if (!state->canvasSurfaces)
            return nullptr;
        return state->canvasSurfaces(std::move(setup));
    };
}

ChatViewEnvironment::HtmlPreviewFactory WebViewPlugin::htmlPreviews() const
{
    return [state = m_state](
               const QString &html, const ChatHtmlArtifact::UrlOpener &openUrl, QWidget *parent) -> QWidget * {
        state->ensureLoaded();
        if (!state->htmlPreviews)
            return nullptr;
        return state->htmlPreviews(html, openUrl, parent);
    };
}

QStringList WebViewPlugin::defaultFolders()
{
    return defaultFolders(QCoreApplication::applicationDirPath());
}

QStringList WebViewPlugin::defaultFolders(const QString &applicationDir)
{
    return { applicationDir, QDir::cleanPath(applicationDir + QLatin1Char('/') + QLatin1String(installedFolder)) };
}

QString WebViewPlugin::refusalForRoot(uint effectiveUserId, bool sandboxDisabled, const QByteArray &engineFlags)
{
    if (effectiveUserId != 0 || sandboxDisabled || engineFlags.contains("--no-sandbox"))
        return {};
    return QStringLiteral("the web engine does not start as root with its sandbox on "
                          "(set QTWEBENGINE_DISABLE_SANDBOX=1 to run it without one)");
}

} // namespace vantrel
