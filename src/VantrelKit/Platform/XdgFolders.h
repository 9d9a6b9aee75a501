#pragma once
// The user's base folders as the XDG base-directory rules define them, read from the
// environment on every call: $XDG_DATA_HOME, else $HOME/.local/share; and so on. Empty when
// neither the variable (absolute) nor HOME is set.

#include <QString>

namespace vantrel::XdgFolders {

QString dataHome();
QString cacheHome();
QString configHome();
QString stateHome();

} // namespace vantrel::XdgFolders
