#pragma once
// Where the app's plugins (the web views, the model catalog's script engine) are looked for:
// beside the executable (a build folder), then the installed layout's private library folder,
// <prefix>/lib/<multiarch triplet>/vantrel for <prefix>/bin/Vantrel (VANTREL_PLUGIN_FOLDER in the
// top-level CMakeLists.txt, which the install rules use too).

#include <QCoreApplication>
#include <QDir>
#include <QFunctionPointer>
#include <QList>
#include <QStringList>

#include <initializer_list>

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

// The entry points `symbols` of the plugin `library`, in order, from the first of `folders`
// whose copy has them all; empty when none has, with each folder's reason in `failures`. The
// library stays loaded once found (a QLibrary going away leaves it loaded): what its entries
// make runs its code until the process ends. `loadedFrom` takes the file they came from.
QList<QFunctionPointer> resolve(const QStringList &folders, const char *library,
    std::initializer_list<const char *> symbols, QStringList *failures, QString *loadedFrom = nullptr);

} // namespace vantrel::AppPluginFolders
