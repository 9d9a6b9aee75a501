#include "VantrelPaths.h"

#include "Vantrel/Config/VantrelRuntimeState.h"
#include "VantrelKit/Platform/PrivateFolder.h"

#include <QDir>
#include <QFileInfo>

#include <optional>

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
    // Missing folders are made 0700; an existing one is left as it is.
    const std::optional<QString> error = PrivateFolder::ensure(path, {});
    if (error && errorMessage)
        *errorMessage = *error;
    return !error;
}

bool ensureStateDirExists(QString *errorMessage)
{
    return ensurePrivateDirectory(stateDirURL(), errorMessage);
}

} // namespace vantrel::VantrelPaths
