#pragma once
// The folder of the plain-text process logs (the gateway's and the app's own output) and the
// newest log file in it. Separate from the diagnostics log.

#include <QString>

#include <optional>

namespace vantrel::LogLocator {

// VANTREL_LOG_DIR when set and not empty (used as given), else the per-user log folder
// ($XDG_STATE_HOME/Vantrel/logs). Read at each call.
QString logDir();
// Creates the folder (owner-only when new); failures are ignored.
void ensureLogDirExists();
// The newest "vantrel*.log" file (not hidden; case-sensitive) by modification time; the first
// listed wins a tie.
std::optional<QString> bestLogFile();

} // namespace vantrel::LogLocator
