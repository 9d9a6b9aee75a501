#include "AppleScriptPermission.h"

#include "Vantrel/Platform/PermissionBackend.h"
#include "Vantrel/Platform/UserDefaults.h"
#include "VantrelKit/Logging/Logger.h"

namespace vantrel::AppleScriptPermission {

QCoro::Task<bool> checkNow(PermissionBackend &test, UserDefaults &defaults)
{
    const bool passed = co_await test.granted();
    if (!passed)
        Logger::make(QStringLiteral("AppleScriptPermission"))
            .debug(QStringLiteral("Automation check failed: the desktop offers no synthetic input (XTEST, or the "
                                  "RemoteDesktop portal on Wayland)"));
    defaults.setBool(grantedKey, passed);
    co_return passed;
}

bool remembered(const UserDefaults &defaults)
{
    return defaults.storedBool(grantedKey).value_or(false);
}

} // namespace vantrel::AppleScriptPermission
