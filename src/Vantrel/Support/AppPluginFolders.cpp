#include "Vantrel/Support/AppPluginFolders.h"

#ifndef VANTREL_PLUGIN_FOLDER
#error "VANTREL_PLUGIN_FOLDER (the plugins' folder below the install prefix) comes from the build"
#endif

namespace vantrel::AppPluginFolders {

QString installedFolder()
{
    return QStringLiteral("../" VANTREL_PLUGIN_FOLDER);
}

} // namespace vantrel::AppPluginFolders
