#include "VantrelPaths.h"

#include "Vantrel/Config/VantrelRuntimeState.h"

#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace vantrel::VantrelPaths {

namespace {

EnvironmentMap processEnvironment()
{
    EnvironmentMap map;
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString &key : environment.keys())
        map.insert(key, environment.value(key));
    return map;
}

} // namespace

VantrelRuntimePaths current()
{
    return VantrelRuntimeState::paths(processEnvironment(), QDir::homePath());
}

QString stateDirURL()
{
    return current().stateDirURL;
}

QString configURL()
{
    return current().configURL;
}

QString workspaceURL()
{
    return current().workspaceURL;
}

QString disableLaunchAgentMarkerURL()
{
    return current().disableLaunchAgentMarkerURL;
}

bool ensurePrivateDirectory(const QString &path, QString *errorMessage)
{
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (QFileInfo(absolute).isDir())
        return true;
    // Walk down from the root, creating each missing component owner-only.
    const QStringList parts = absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current;
    for (const QString &part : parts) {
        current += QLatin1Char('/') + part;
        const QByteArray native = QFile::encodeName(current);
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
            if (errorMessage)
                *errorMessage = QStringLiteral("could not create folder %1: %2")
                                    .arg(current, QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
    }
    if (!QFileInfo(absolute).isDir()) {
        if (errorMessage)
            *errorMessage = QStringLiteral("could not create folder %1: a file of that name exists").arg(absolute);
        return false;
    }
    return true;
}

bool ensureStateDirExists(QString *errorMessage)
{
    return ensurePrivateDirectory(stateDirURL(), errorMessage);
}

} // namespace vantrel::VantrelPaths
