#include "AppLogSettings.h"

#include "Vantrel/Platform/UserDefaults.h"

namespace vantrel::AppLogSettings {

LogLevel logLevel(const UserDefaults &defaults)
{
    const auto stored = defaults.string(logLevelKey);
    if (!stored)
        return LogLevel::info;
    return logLevelFromName(*stored).value_or(LogLevel::info);
}

void setLogLevel(UserDefaults &defaults, LogLevel level)
{
    defaults.setString(logLevelKey, logLevelName(level));
}

bool fileLogEnabled(const UserDefaults &defaults)
{
    return defaults.boolValue(fileLogEnabledKey);
}

LogLevel logLevel()
{
    return logLevel(*UserDefaults::standard());
}

void setLogLevel(LogLevel level)
{
    setLogLevel(*UserDefaults::standard(), level);
}

} // namespace vantrel::AppLogSettings
