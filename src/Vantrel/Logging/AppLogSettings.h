#pragma once
// The two logging settings of the user defaults, read at every use so that a change applies
// to every logger at its next call.

#include "VantrelKit/Logging/Logger.h"

namespace vantrel {

class UserDefaults;

namespace AppLogSettings {

inline const QString logLevelKey = QStringLiteral("vantrel.debug.appLogLevel");
inline const QString fileLogEnabledKey = QStringLiteral("vantrel.debug.fileLogEnabled");

// The stored level name (exact, case-sensitive), info when absent or unknown.
LogLevel logLevel(const UserDefaults &defaults);
void setLogLevel(UserDefaults &defaults, LogLevel level);
bool fileLogEnabled(const UserDefaults &defaults);

// The same over the standard user defaults.
LogLevel logLevel();
void setLogLevel(LogLevel level);

} // namespace AppLogSettings
} // namespace vantrel
