#pragma once
// Where the app's plugins (the web views, the model catalog's script engine) are looked for:
// beside the executable (a build folder), then the installed layout's private library folder,
// <prefix>/lib/<multiarch triplet>/vantrel for <prefix>/bin/Vantrel (VANTREL_PLUGIN_FOLDER in the
// top-level CMakeLists.txt, which the install rules use too).

#include <QCoreApplication>
#include <QDir>
#include <QStringList>

namespace vantrel::AppPluginFolders {

// The installed plugins' folder relative to the executable's ("../lib/x86_64-linux-gnu/vantrel").
QString installedFolder();

inline QStringList forApplicationDir(const QString &applicationDir)
{
    return { applicationDir, QDir::cleanPath(applicationDir + QLatin1Char('/') + installedFolder()) };
}

inline QStringList current()
{
    return forApplicationDir(QCoreApplication::applicationDirPath());
}

} // namespace vantrel::AppPluginFolders
