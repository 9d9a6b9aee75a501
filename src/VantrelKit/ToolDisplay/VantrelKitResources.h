#pragma once
// The kit's own resource files, compiled into the library as Qt resources under
// ":/VantrelKit/".

#include <QString>

namespace vantrel::VantrelKitResources {

// The folder of the kit's resources (registered on first call).
QString bundle();
// The path of one resource, such as "tool-display.json" or "CanvasScaffold/scaffold.html".
QString path(const QString &fileName);

} // namespace vantrel::VantrelKitResources
