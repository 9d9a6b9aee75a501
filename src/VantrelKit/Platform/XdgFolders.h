#pragma once
// The user's base folders as the XDG base-directory rules define them, read from the
// environment on every call: $XDG_DATA_HOME, else $HOME/.local/share; and so on. Empty when
// neither the variable (absolute) nor HOME is set.

#include <QProcessEnvironment>
#include <QString>

namespace vantrel::XdgFolders {

QString dataHome();
QString cacheHome();
QString configHome();
QString stateHome();

// The same rules over a given environment, with `home` standing in for HOME: for code that
// is handed the environment it works in (a child's, or a test's) instead of the process's.
QString dataHome(const QProcessEnvironment &environment, const QString &home);
QString configHome(const QProcessEnvironment &environment, const QString &home);
QString stateHome(const QProcessEnvironment &environment, const QString &home);

} // namespace vantrel::XdgFolders
