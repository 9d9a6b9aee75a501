#include "XdgFolders.h"

#include <QDir>

namespace vantrel::XdgFolders {

namespace {

QString folder(const QString &value, const QString &home, const char *underHome)
{
    // Relative values are invalid by the rules and must be ignored.
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    if (home.isEmpty())
        return {};
    return QDir::cleanPath(home + QLatin1Char('/') + QString::fromLatin1(underHome));
}

QString folder(const char *variable, const char *underHome)
{
    return folder(qEnvironmentVariable(variable), qEnvironmentVariable("HOME"), underHome);
}

QString folder(const QProcessEnvironment &environment, const QString &home, const char *variable, const char *underHome)
{
    return folder(environment.value(QString::fromLatin1(variable)), home, underHome);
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

QString dataHome(const QProcessEnvironment &environment, const QString &home)
{
    return folder(environment, home, "XDG_DATA_HOME", ".local/share");
}

QString configHome(const QProcessEnvironment &environment, const QString &home)
{
    return folder(environment, home, "XDG_CONFIG_HOME", ".config");
}

QString stateHome(const QProcessEnvironment &environment, const QString &home)
{
    return folder(environment, home, "XDG_STATE_HOME", ".local/state");
}

} // namespace vantrel::XdgFolders
