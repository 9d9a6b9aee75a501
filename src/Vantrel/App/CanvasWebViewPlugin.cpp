#include "Vantrel/App/CanvasWebViewPlugin.h"

#include "VantrelKit/Logging/Logger.h"

#include <QCoreApplication>
#include <QLibrary>

#include <unistd.h>

namespace vantrel {

namespace {

using EntryPoint = void (*)(CanvasSurfaceFactory *);

// Tries each folder in turn. The library is never unloaded (a QLibrary going away leaves it
// loaded): panels made by its factory run its code until the process ends.
CanvasSurfaceFactory load(const QStringList &folders)
{
    const Logger log = Logger::make(QStringLiteral("canvas"));
    QStringList failures;
    for (const QString &folder : folders) {
        QLibrary library(folder + QLatin1Char('/') + QLatin1String(CanvasWebViewPlugin::libraryName));
        const auto entry = reinterpret_cast<EntryPoint>(library.resolve("vantrelCanvasWebViewFactory"));
        if (!entry) {
            failures.append(library.errorString());
            continue;
        }
        CanvasSurfaceFactory factory;
        entry(&factory);
        log.info(QStringLiteral("canvas web view loaded from %1").arg(library.fileName()));
        return factory;
    }
    log.error(QStringLiteral("canvas web view not available: %1").arg(failures.join(QStringLiteral("; "))));
    return {};
}

} // namespace

QString CanvasWebViewPlugin::refusalForRoot(uint effectiveUserId, bool sandboxDisabled, const QByteArray &engineFlags)
{
    if (effectiveUserId != 0 || sandboxDisabled || engineFlags.contains("--no-sandbox"))
        return {};
    return QStringLiteral("the web engine does not start as root with its sandbox on "
                          "(set QTWEBENGINE_DISABLE_SANDBOX=1 to run it without one)");
}

CanvasSurfaceFactory CanvasWebViewPlugin::lazyFactory(QStringList folders)
{
    struct State
    {
        QStringList folders;
        bool tried = false;
        CanvasSurfaceFactory factory;
    };
    auto state = std::make_shared<State>();
    state->folders = std::move(folders);
    return [state](CanvasSurface::Setup setup) -> std::unique_ptr<CanvasSurface> {
        if (!state->tried) {
            state->tried = true;
            // The engine would end the whole process; the canvas is unavailable instead.
            const QString refusal
                = refusalForRoot(::geteuid(), qEnvironmentVariableIntValue("QTWEBENGINE_DISABLE_SANDBOX") != 0,
                    qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"));
            if (refusal.isEmpty())
                state->factory = load(state->folders);
            else
                Logger::make(QStringLiteral("canvas")).error(QStringLiteral("canvas web view not started: ") + refusal);
        }
        if (!state->factory)
            return nullptr;
        return state->factory(std::move(setup));
    };
}

QStringList CanvasWebViewPlugin::defaultFolders()
{
    return { QCoreApplication::applicationDirPath() };
}

} // namespace vantrel
