#include "VantrelPaths.h"

#include "Vantrel/Config/VantrelRuntimeState.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <optional>
#include <sys/stat.h>

namespace vantrel::VantrelPaths {

namespace {

// Only the variables the paths are made from: the configuration's path is asked for many times
// a second at busy moments (and on every pass of the node registration loop), and a copy of
// the whole environment each time was most of that cost.
EnvironmentMap processEnvironment()
{
    EnvironmentMap map;
    for (const char *name : { "VANTREL_STATE_DIR", "VANTREL_CONFIG_PATH" }) {
        if (qEnvironmentVariableIsSet(name))
            map.insert(QLatin1String(name), qEnvironmentVariable(name));
    }
    return map;
}

} // namespace

VantrelRuntimePaths current()
{
    // The paths are made again only when a variable they come from changed: the node pass asks
    // for them several times in each of its once-a-second wake-ups, and making them was most
    // of the cost of a configuration read.
    struct Made
    {
        QByteArray stateDir, configPath, home;
        std::optional<VantrelRuntimePaths> paths;
    };
    thread_local Made made;
    QByteArray stateDir = qgetenv("VANTREL_STATE_DIR");
    QByteArray configPath = qgetenv("VANTREL_CONFIG_PATH");
    QByteArray home = qgetenv("HOME"); // what QDir::homePath() starts from
    if (!made.paths || stateDir != made.stateDir || configPath != made.configPath || home != made.home) {
        made.paths = VantrelRuntimeState::paths(processEnvironment(), QDir::homePath());
        made.stateDir = std::move(stateDir);
        made.configPath = std::move(configPath);
        made.home = std::move(home);
    }
    return *made.paths;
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
