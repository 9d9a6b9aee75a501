#include "AppState.h"

#include "Vantrel/Shell/DockIconManager.h"
#include "Vantrel/Platform/UserDefaults.h"

#include <QCoreApplication>

namespace vantrel::AppStateStore {

namespace {

// What exists so far; the other components replace these no-ops as they arrive.
class DefaultServices final : public AppStateServices
{
public:
    void updateDockVisibility() override { DockIconManager::shared().updateDockVisibility(); }
};

AppStateDependencies &pending()
{
    static AppStateDependencies deps;
    return deps;
}
} // namespace

void configure(AppStateDependencies dependencies)
{
    pending() = std::move(dependencies);
}

AppState &shared()
{
    static AppState *state = [] {
        AppStateDependencies deps = pending();
        if (!deps.defaults)
            deps.defaults = UserDefaults::standard();
        if (!deps.services)
            deps.services = std::make_shared<DefaultServices>();
        if (!deps.config)
            deps.config = GatewayConfigAccess::file();
        // Owned by the application object so that it goes away before Qt does.
        return new AppState(false, std::move(deps), QCoreApplication::instance());
    }();
    return *state;
}

void updateLaunchAtLogin(bool enabled)
{
    auto services = pending().services;
    if (!services)
        return;
    [](std::shared_ptr<AppStateServices> s, bool e) -> QCoro::Task<void> { co_await s->setLaunchAgent(e); }(services, enabled);
}

} // namespace vantrel::AppStateStore
