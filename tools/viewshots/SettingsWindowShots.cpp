// The settings window as the app registers its panes: the sidebar with every pane, and the
// panes that were built but not listed before (Permissions with the command-approval policy,
// Sessions, Instances).
#include "Vantrel/App/SettingsPanesRegistration.h"
#include "Vantrel/Instances/InstancesStore.h"
#include "Vantrel/SettingsPanes/Widgets/SettingsPanesView.h"
#include "Vantrel/State/AppState.h"
#include "Vantrel/Support/SettingsTabRouter.h"
#include "VantrelKit/Lifetime/SharedInstance.h"
#include "ViewShots.h"

using namespace vantrel;

VANTREL_VIEW_SHOT("settings-window")
{
    AppState state(true);
    state.setDebugPaneEnabled(true);
    SettingsTabRouter router;
    SharedInstance<SettingsTabRouter>::Scoped routerScope { router };
    InstancesStore instances(InstancesStore::Dependencies {});
    SharedInstance<InstancesStore>::install(&instances);
    registerSettingsPanes({ &state, nullptr, {} });
    {
        SettingsPanesView view(&state);
        view.resize(980, 720);
        const struct
        {
            SettingsTab tab;
            const char *name;
        } pages[] = { { SettingsTab::permissions, "settings-window-permissions" },
            { SettingsTab::sessions, "settings-window-sessions" },
            { SettingsTab::instances, "settings-window-instances" } };
        for (const auto &page : pages) {
            view.select(SettingsPage::of(page.tab));
            shot.save(&view, QString::fromUtf8(page.name));
        }
    }
    unregisterSettingsPanes();
    SharedInstance<InstancesStore>::uninstall(&instances);
}
