#pragma once
// Where the app's plugins (the web views, the model catalog's script engine) are looked for:
// beside the executable (a build folder), then the installed layout's private library folder,
// <prefix>/lib/vantrel for <prefix>/bin/Vantrel. The install rules use the same folder.

#include <QCoreApplication>
#include <QDir>
#include <QStringList>

namespace vantrel::AppPluginFolders {

// The installed plugins' folder relative to the executable's.
inline constexpr const char *installedFolder = "../lib/vantrel";

inline QStringList forApplicationDir(const QString &applicationDir)
{
    return { applicationDir, QDir::cleanPath(applicationDir + QLatin1Char('/') + QLatin1String(installedFolder)) };
}

inline QStringList current()
{
    return forApplicationDir(QCoreApplication::applicationDirPath());
}

} // namespace vantrel::AppPluginFolders
