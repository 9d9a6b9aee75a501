#include "DesktopShortcutService.h"

#include "KGlobalAccelShortcutService.h"
#include "PortalShortcutService.h"

namespace vantrel {

QCoro::Task<std::unique_ptr<DesktopShortcutService>> DesktopShortcutService::find(
    QDBusConnection connection, int timeoutMs)
{
    std::unique_ptr<DesktopShortcutService> found;
    if (co_await PortalShortcutService::isOffered(connection, timeoutMs))
        found = std::make_unique<PortalShortcutService>(connection);
    else if (co_await KGlobalAccelShortcutService::isOffered(connection, timeoutMs))
        found = std::make_unique<KGlobalAccelShortcutService>(connection);
    co_return found;
}

} // namespace vantrel
