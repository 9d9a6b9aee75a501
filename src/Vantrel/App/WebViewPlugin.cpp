#include "Vantrel/App/WebViewPlugin.h"

#include "Vantrel/Support/AppPluginFolders.h"

#include "VantrelKit/Logging/Logger.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QOpenGLContext>

#include <unistd.h>

// Qt's own hand-over of the context every GL context of the process shares with; exported by
// Qt GUI and declared by the web engine the same way.
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);
QT_END_NAMESPACE

namespace vantrel {

namespace {

// The web engine draws through GL contexts shared with one context of the whole process. Asked
// for before the application exists (Qt::AA_ShareOpenGLContexts), Qt makes that context at start,
// which under X loads the GL driver (Mesa's software renderer and LLVM, about 50 MiB resident)
// into every run, although nothing else here draws with GL. It is made here instead, once, just
// before the engine's library is loaded: the engine finds it as if asked for at start.
void ensureSharedGLContext()
{
    if (QOpenGLContext::globalShareContext() || !qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return;
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Kept until the process ends, like the engine's library: destroyed with the application
    // object it would outlive the platform integration it was made by. A platform without GL
    // leaves it invalid, and the engine then draws without GL.
    auto *context = new QOpenGLContext;
    context->create();
    qt_gl_set_global_share_context(context);
}

} // namespace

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
        ensureSharedGLContext();
        using CanvasEntry = void (*)(CanvasSurfaceFactory *);
        using PreviewEntry = void (*)(ChatViewEnvironment::HtmlPreviewFactory *);
        QStringList failures;
        QString loadedFrom;
        const QList<QFunctionPointer> entries = AppPluginFolders::resolve(folders, libraryName,
            { "vantrelCanvasWebViewFactory", "vantrelHtmlPreviewFactory" }, &failures, &loadedFrom);
        if (!entries.isEmpty()) {
            reinterpret_cast<CanvasEntry>(entries.at(0))(&canvasSurfaces);
            reinterpret_cast<PreviewEntry>(entries.at(1))(&htmlPreviews);
            log.info(QStringLiteral("web views loaded from %1").arg(loadedFrom));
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
    return AppPluginFolders::forApplicationDir(applicationDir);
}

QString WebViewPlugin::refusalForRoot(uint effectiveUserId, bool sandboxDisabled, const QByteArray &engineFlags)
{
    if (effectiveUserId != 0 || sandboxDisabled || engineFlags.contains("--no-sandbox"))
        return {};
    return QStringLiteral("the web engine does not start as root with its sandbox on "
                          "(set QTWEBENGINE_DISABLE_SANDBOX=1 to run it without one)");
}

} // namespace vantrel
