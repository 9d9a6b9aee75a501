#include "VantrelKit/Identity/DeviceIdentityPaths.h"

#include "VantrelKit/Platform/XdgFolders.h"

#include <QDir>

namespace vantrel::DeviceIdentityPaths {

QString stateDirURL()
{
    const QString fromEnv = qEnvironmentVariable("VANTREL_STATE_DIR").trimmed();
    if (!fromEnv.isEmpty())
        return fromEnv;
    const QString data = XdgFolders::dataHome();
    if (!data.isEmpty())
        return QDir(data).filePath(QStringLiteral("Vantrel"));
    return QDir(QDir::tempPath()).filePath(QStringLiteral("vantrel"));
}

QString identityDir()
{
    return QDir(stateDirURL()).filePath(QStringLiteral("identity"));
}

} // namespace vantrel::DeviceIdentityPaths
