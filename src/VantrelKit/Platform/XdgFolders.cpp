#include "XdgFolders.h"

#include <QDir>

namespace vantrel::XdgFolders {

namespace {

QString folder(const char *variable, const char *underHome)
{
    const QString value = qEnvironmentVariable(variable);
    // Relative values are invalid by the rules and must be ignored.
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    const QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty())
        return {};
    return QDir::cleanPath(home + QLatin1Char('/') + QString::fromLatin1(underHome));
}

} // namespace

QString dataHome()
{
    return folder("XDG_DATA_HOME", ".local/share");
}

QString cacheHome()
{
    return folder("XDG_CACHE_HOME", ".cache");
}

QString configHome()
{
    return folder("XDG_CONFIG_HOME", ".config");
}

QString stateHome()
{
    return folder("XDG_STATE_HOME", ".local/state");
}

} // namespace vantrel::XdgFolders
