#include "Vantrel/Support/AppPluginFolders.h"

#include <QLibrary>

#ifndef VANTREL_PLUGIN_FOLDER
#error "VANTREL_PLUGIN_FOLDER (the plugins' folder below the install prefix) comes from the build"
#endif

namespace vantrel::AppPluginFolders {

QString installedFolder()
{
    return QStringLiteral("../" VANTREL_PLUGIN_FOLDER);
}

QList<QFunctionPointer> resolve(const QStringList &folders, const char *library,
    std::initializer_list<const char *> symbols, QStringList *failures, QString *loadedFrom)
{
    for (const QString &folder : folders) {
        QLibrary plugin(folder + QLatin1Char('/') + QLatin1String(library));
        QList<QFunctionPointer> entries;
        for (const char *symbol : symbols) {
            const QFunctionPointer entry = plugin.resolve(symbol);
            if (!entry)
                break;
            entries.append(entry);
        }
        if (entries.size() == qsizetype(symbols.size())) {
            if (loadedFrom)
                *loadedFrom = plugin.fileName();
            return entries;
        }
        failures->append(plugin.errorString());
    }
    if (folders.isEmpty())
        failures->append(QStringLiteral("no folder to look in"));
    return {};
}

} // namespace vantrel::AppPluginFolders
