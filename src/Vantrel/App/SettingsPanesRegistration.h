#pragma once
// Which settings panes the app has, registered once at start-up into the settings host's
// registry (SettingsPaneRegistry), and the host itself as the main window's Settings tab.
// A new pane adds one `SettingsPaneRegistry::setFactory` line to registerSettingsPanes().

#include "Vantrel/Support/SettingsTab.h"

#include <functional>
#include <optional>

namespace vantrel {

class AppState;
class ChannelsStore;
class UpdaterProviding;

struct SettingsPanesContext
{
    AppState *state = nullptr;
    ChannelsStore *channels = nullptr;
    // The app's updater, asked for when the About pane is made.
    std::function<UpdaterProviding *()> updater;
};

void registerSettingsPanes(const SettingsPanesContext &context);
// Takes every pane and the host off again (teardown).
void unregisterSettingsPanes();

// The main window on its Settings tab; with a tab, that pane is requested the router's way.
void openSettings(const std::optional<SettingsTab> &tab);

} // namespace vantrel
