// The settings window as the app registers its panes: the sidebar with every pane, and the
// panes that were built but not listed before (Permissions with the command-approval policy,
// Sessions, Instances).
#include "SettingsPanesRig.h"
#include "Vantrel/SettingsPanes/Widgets/SettingsPanesView.h"
#include "ViewShots.h"

using namespace vantrel;

VANTREL_VIEW_SHOT("settings-window")
{
    AppState state(true);
    state.setDebugPaneEnabled(true);
    // The shared instances the panes reach when made, as the app has them.
    test::SettingsPanesRig rig(state);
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
}
