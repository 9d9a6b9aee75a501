#include "VantrelKitResources.h"

#include <QtGlobal>

// Resources of a static library are registered by hand, once, outside any namespace.
static void registerKitResources()
{
    Q_INIT_RESOURCE(VantrelKitResources);
    Q_INIT_RESOURCE(CanvasScaffold);
}

namespace vantrel::VantrelKitResources {

QString bundle()
{
    static const bool registered = [] {
        registerKitResources();
        return true;
    }();
    Q_UNUSED(registered);
    return QStringLiteral(":/VantrelKit");
}

QString path(const QString &fileName)
{
    return bundle() + QLatin1Char('/') + fileName;
}

} // namespace vantrel::VantrelKitResources
