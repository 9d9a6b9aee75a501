#include "Vantrel/Canvas/CanvasNavigationPolicy.h"

#include "Vantrel/Canvas/CanvasScheme.h"

#include <QFileInfo>
#include <QLoggingCategory>

namespace vantrel::CanvasNavigationPolicy {

Q_LOGGING_CATEGORY(canvasNavigationLog, "vantrel.canvas.navigation")

Decision decide(const QUrl &url, const QUrl &currentPage, bool isMainFrame, const QString &canvasRoot)
{
    if (url.isEmpty())
        return Decision::cancel;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("vantrel")) {
        if (isMainFrame && currentPage.isValid() && CanvasScheme::isCanvasScheme(currentPage.scheme()))
            return Decision::deepLink;
        qCDebug(canvasNavigationLog).noquote() << "ignoring deep link from non-canvas page" << url.toString();
        return Decision::cancel;
    }
    if (CanvasScheme::isCanvasScheme(scheme))
        return Decision::allow;
    static const QStringList webSchemes { QStringLiteral("https"), QStringLiteral("http"), QStringLiteral("about"),
        QStringLiteral("blob"), QStringLiteral("data"), QStringLiteral("javascript") };
    if (webSchemes.contains(scheme))
        return Decision::allow;
    if (scheme == QLatin1String("file")) {
        const QString path = QFileInfo(url.toLocalFile()).canonicalFilePath();
        if (CanvasScheme::isInside(path, QFileInfo(canvasRoot).canonicalFilePath()))
            return Decision::allow;
        qCDebug(canvasNavigationLog).noquote() << "refusing local file outside the canvas folder" << url.toString();
        return Decision::cancel;
    }
    if (scheme == QLatin1String("mailto"))
        return Decision::openExternally;
    qCDebug(canvasNavigationLog).noquote() << "refusing url of scheme" << scheme << url.toString();
    return Decision::cancel;
}

} // namespace vantrel::CanvasNavigationPolicy
