#include "LogFolder.h"

#include "VantrelKit/Platform/XdgFolders.h"

#include <QDir>

namespace vantrel::LogFolder {

QString path(const QProcessEnvironment &environment, const QString &home)
{
    const QString fromEnv = environment.value(QStringLiteral("VANTREL_LOG_DIR")).trimmed();
    if (!fromEnv.isEmpty())
        return fromEnv;
    return QDir(XdgFolders::stateHome(environment, home)).filePath(QStringLiteral("Vantrel/logs"));
}

QString path()
{
    return path(QProcessEnvironment::systemEnvironment(), qEnvironmentVariable("HOME"));
}

} // namespace vantrel::LogFolder
