#include "SettingsPanesRegistration.h"

#include "Vantrel/ChannelsPane/Widgets/ChannelsSettings.h"
#include "Vantrel/ConfigPane/Widgets/ConfigSettings.h"
#include "Vantrel/Connection/ControlChannel.h"
#include "Vantrel/Debug/DebugActions.h"
#include "Vantrel/Debug/Widgets/DebugSettings.h"
#include "Vantrel/ExecApprovalsPrompting/Widgets/SystemRunSettingsView.h"
#include "Vantrel/GeneralPane/Widgets/GeneralSettings.h"
#include "Vantrel/Instances/InstancesStore.h"
#include "Vantrel/Instances/Widgets/InstancesSettings.h"
#include "Vantrel/MainWindow/AppWindowRouter.h"
#include "Vantrel/MainWindow/OnboardingController.h"
#include "Vantrel/MainWindow/VantrelMainViewModel.h"
#include "Vantrel/MainWindow/Widgets/MainWindowTabContent.h"
#include "Vantrel/MainWindow/Widgets/VantrelMainWindowController.h"
#include "Vantrel/Permissions/Widgets/PermissionsSettings.h"
#include "Vantrel/Platform/ProcessInfoSupport.h"
#include "Vantrel/Platform/UserDefaults.h"
#include "Vantrel/Sessions/GatewaySessionLoader.h"
#include "Vantrel/Sessions/Widgets/SessionsSettings.h"
#include "Vantrel/SettingsPanes/Widgets/AboutSettings.h"
#include "Vantrel/SettingsPanes/Widgets/SettingsPanesView.h"
#include "Vantrel/Skills/Widgets/SkillsSettings.h"
#include "Vantrel/Support/SettingsTabRouter.h"
#include "Vantrel/Support/Widgets/SettingsPaneRegistry.h"
#include "Vantrel/VoiceSettings/Widgets/VoiceWakeSettings.h"
#include "VantrelKit/Lifetime/SharedInstance.h"

#include <QDateTime>

namespace vantrel {

namespace {

// Keeps the Sessions pane's loader for as long as the pane lives.
class SessionLoaderHolder : public QObject
{
public:
    GatewaySessionLoader loader { ControlChannel::shared() };
};

} // namespace

void registerSettingsPanes(const SettingsPanesContext &context)
{
    using namespace SettingsPaneRegistry;
    // The account page (SettingsPage::account()) is registered by the account feature.
    if (ChannelsStore *channels = context.channels) {
        setFactory(SettingsTab::channels, [channels](QWidget *parent) -> QWidget * {
            return new ChannelsSettings(
                channels, [] { return QDateTime::currentDateTimeUtc(); }, parent);
        });
        setFactory(SettingsTab::config, [channels](QWidget *parent) -> QWidget * {
            return new ConfigSettings(channels, { ProcessInfoSupport::isNixMode(), false }, parent);
        });
    }
    setFactory(SettingsTab::general, [updater = context.updater](QWidget *parent) -> QWidget * {
        return new GeneralSettings(GeneralSettings::Dependencies::live(updater ? updater() : nullptr), parent);
    });
    setFactory(SettingsTab::debug, [](QWidget *parent) -> QWidget * { return new DebugSettings(parent); });
    setFactory(SettingsTab::skills, [state = context.state](QWidget *parent) -> QWidget * {
        return new SkillsSettings({ nullptr, state, {}, true }, parent);
    });
    setFactory(SettingsTab::about, [updater = context.updater](QWidget *parent) -> QWidget * {
        AboutSettings::Dependencies deps;
        deps.updater = updater ? updater() : nullptr;
        return new AboutSettings(std::move(deps), parent);
    });

    // Sessions, Instances and Permissions (with the command-approval policy) take their places in
    // the tab order: Sessions after Skills, Instances after Config, Permissions before Debug.
    setFactory(SettingsTab::sessions, [](QWidget *parent) -> QWidget * {
        auto *holder = new SessionLoaderHolder;
        auto *pane = new SessionsSettings(
            &holder->loader, [] { return QDateTime::currentDateTimeUtc(); }, false, parent);
        // A child goes after the pane's own destructor ran: no load outlives its loader.
        holder->setParent(pane);
        return pane;
    });
    setFactory(SettingsTab::instances,
        [](QWidget *parent) -> QWidget * { return new InstancesSettings(InstancesStore::current(), {}, parent); });
    setFactory(SettingsTab::permissions, [state = context.state](QWidget *parent) -> QWidget * {
        const auto restartOnboarding = [state] {
            OnboardingController *onboarding = SharedInstance<OnboardingController>::current();
            if (state && onboarding)
                DebugActions::restartOnboarding(*state, *UserDefaults::standard(), *onboarding);
        };
        return PermissionsSettings::makeLive(restartOnboarding, parent, new SystemRunSettingsView);
    });

    if (AppState *voiceState = context.state) {
        setFactory(SettingsTab::voiceWake, [voiceState](QWidget *parent) -> QWidget * {
            return new VoiceWakeSettings(*voiceState, VoiceWakeSettingsModel::live(), parent);
        });
    }

    AppState *state = context.state;
    MainWindowTabContent::setFactory(
        VantrelTab::settings, [state](QWidget *parent) -> QWidget * { return new SettingsPanesView(state, parent); });
}

void unregisterSettingsPanes()
{
    MainWindowTabContent::setFactory(VantrelTab::settings, {});
    for (const SettingsPage &page : SettingsPaneRegistry::registeredPages())
        SettingsPaneRegistry::setFactory(page, {});
}

void openSettings(const std::optional<SettingsTab> &tab)
{
    // Settings live in the main window: while onboarding runs it comes forward instead and says
    // why (no tab is kept for later).
    if (AppWindowRouter::showOnboardingInsteadOf(AppWindowRouter::WindowRequest::settings))
        return;
    const auto bringUp = [] {
        MainWindowPresenter *main = SharedInstance<MainWindowPresenter>::current();
        if (!main)
            return;
        main->show(std::nullopt, false);
        if (auto *controller = dynamic_cast<VantrelMainWindowController *>(main)) {
            if (VantrelMainViewModel *model = controller->rootModel();
                model && model->selectedTab() != VantrelTab::settings)
                model->setSelectedTab(VantrelTab::settings);
        }
    };
    if (tab)
        SettingsTabRouter::shared().request(*tab, bringUp);
    else
        bringUp();
}

} // namespace vantrel
