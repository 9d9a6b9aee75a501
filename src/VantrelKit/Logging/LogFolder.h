#pragma once
// The folder of the plain-text logs written beside the app by the processes around it (the
// gateway service's output, the node host's debug log, the development tool's service):
// $VANTREL_LOG_DIR when set, else $XDG_STATE_HOME/Vantrel/logs. Read at each call.

#include <QProcessEnvironment>
#include <QString>

namespace vantrel::LogFolder {

// Over a given environment, with `home` standing in for HOME.
QString path(const QProcessEnvironment &environment, const QString &home);
// Over the process's own environment.
QString path();

} // namespace vantrel::LogFolder
