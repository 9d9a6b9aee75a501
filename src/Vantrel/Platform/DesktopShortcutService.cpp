#include "DesktopShortcutService.h"

#include "KGlobalAccelShortcutService.h"
#include "PortalShortcutService.h"

namespace vantrel {

QCoro::Task<std::unique_ptr<DesktopShortcutService>> DesktopShortcutService::find(
    QDBusConnection connection, int timeoutMs)
{
    // Each answer named before it is tested (docs/coroutines.md, rule 5).
    std::unique_ptr<DesktopShortcutService> found;
    const bool portal = co_await PortalShortcutService::isOffered(connection, timeoutMs);
    if (portal) {
        found = std::make_unique<PortalShortcutService>(connection);
        co_return found;
    }
    const bool kglobalaccel = co_await KGlobalAccelShortcutService::isOffered(connection, timeoutMs);
    if (kglobalaccel)
        found = std::make_unique<KGlobalAccelShortcutService>(connection);
    co_return found;
}

} // namespace vantrel
