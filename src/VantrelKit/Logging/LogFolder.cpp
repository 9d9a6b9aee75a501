#include "LogFolder.h"

#include "VantrelKit/Platform/PrivateFolder.h"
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

std::optional<QString> ensure(const QProcessEnvironment &environment, const QString &home)
{
    const QString folder = path(environment, home);
    if (folder.isEmpty())
        return QStringLiteral("no log folder: neither VANTREL_LOG_DIR, XDG_STATE_HOME nor HOME is set");
    const QString fromEnv = environment.value(QStringLiteral("VANTREL_LOG_DIR")).trimmed();
    const QString ownRoot = fromEnv.isEmpty()
        ? QDir(XdgFolders::stateHome(environment, home)).filePath(QStringLiteral("Vantrel"))
        : QString();
    return PrivateFolder::ensure(folder, ownRoot);
}

std::optional<QString> ensure()
{
    return ensure(QProcessEnvironment::systemEnvironment(), qEnvironmentVariable("HOME"));
}

} // namespace vantrel::LogFolder
