#pragma once
// The folder of the plain-text logs written beside the app by the processes around it (the
// gateway service's output, the node host's debug log, the development tool's service):
// $VANTREL_LOG_DIR when set, else $XDG_STATE_HOME/Vantrel/logs. Read at each call.

#include <QProcessEnvironment>
#include <QString>

#include <optional>

namespace vantrel::LogFolder {

// Over a given environment, with `home` standing in for HOME.
QString path(const QProcessEnvironment &environment, const QString &home);
// Over the process's own environment.
QString path();

// Creates the folder private to the user (0700, missing parents too). The default folder's
// "Vantrel" and "logs" are the app's own and are tightened when they exist wider;
// $XDG_STATE_HOME and a folder named by $VANTREL_LOG_DIR are never changed. The error's
// text, or nothing.
std::optional<QString> ensure(const QProcessEnvironment &environment, const QString &home);
std::optional<QString> ensure();

} // namespace vantrel::LogFolder
