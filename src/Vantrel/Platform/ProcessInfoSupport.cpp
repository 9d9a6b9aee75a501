#include "ProcessInfoSupport.h"

#include "UserDefaults.h"
#include "Vantrel/Support/AppDefaultsKeys.h"

#include <pwd.h>
#include <unistd.h>

namespace vantrel {

namespace ProcessInfoSupport {

bool isRunningTests()
{
    return !qEnvironmentVariableIsEmpty("VANTREL_RUNNING_TESTS");
}

bool isNixMode(const UserDefaults &standard, const UserDefaults *appSuite)
{
    if (qgetenv("VANTREL_NIX_MODE") == "1")
        return true;
    if (standard.storedBool(AppDefaultsKeys::nixMode).value_or(false))
        return true;
    return appSuite && appSuite->storedBool(AppDefaultsKeys::nixMode).value_or(false);
}

bool isNixMode()
{
    const auto standard = UserDefaults::standard();
    return isNixMode(*standard, nullptr);
}

QString loginName()
{
    if (const passwd *pw = getpwuid(getuid()); pw && pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    return qEnvironmentVariable("USER");
}

} // namespace ProcessInfoSupport

bool voiceWakeSupported()
{
    static const bool supported = true;
    return supported;
}

} // namespace vantrel
