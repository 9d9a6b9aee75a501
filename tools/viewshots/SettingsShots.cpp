// The settings host with the Config tab live against the in-process development gateway: a
// section with its subsection buttons and a form of every widget kind with unsaved edits, a
// save refused because the configuration changed behind the app's back, Nix mode, no schema;
// and the About pane.
#include "DevGateway.h"
#include "DevGatewayChannelsHandlers.h"
#include "DevGatewayConnection.h"
#include "Vantrel/Channels/ChannelsStore.h"
#include "Vantrel/Config/ConfigStore.h"
#include "Vantrel/ConfigPane/Widgets/ConfigSettings.h"
#include "Vantrel/Connection/GatewayConnection.h"
#include "Vantrel/Platform/UserDefaults.h"
#include "Vantrel/SettingsPanes/Widgets/AboutSettings.h"
#include "Vantrel/SettingsPanes/Widgets/SettingsPanesView.h"
#include "Vantrel/Shell/UpdaterProviding.h"
#include "Vantrel/State/AppState.h"
#include "Vantrel/Support/SettingsTabRouter.h"
#include "Vantrel/Support/Widgets/SettingsPaneRegistry.h"
#include "VantrelKit/Lifetime/SharedInstance.h"
#include "VantrelProtocol/Json.h"
#include "ViewShots.h"

#include <QPushButton>

using namespace vantrel;
using namespace Qt::Literals::StringLiterals;

namespace {

protocol::AnyCodable::Object parseObject(const char *json)
{
    const auto parsed = protocol::Json::parse(QByteArrayView(json));
    return parsed && parsed->isObject() ? parsed->asObject() : protocol::AnyCodable::Object {};
}

// A section that shows every kind of field the form has.
void addShowcaseSection(devgateway::DevGatewayState &state)
{
    auto schema = devgateway::channels::configSchemaDocument();
    auto properties = schema[u"properties"_s].asObject();
    properties[u"showcase"_s] = protocol::AnyCodable(parseObject(R"({"type":"object","title":"Every field",
      "description":"One field of each kind the form knows.","properties":{
        "name":{"type":"string","description":"A plain text field."},
        "apiToken":{"type":"string"},
        "level":{"type":"string","enum":["low","medium","high"]},
        "retries":{"type":"integer"},
        "ratio":{"type":"number"},
        "enabled":{"type":"boolean","description":"A toggle with help."},
        "hosts":{"type":"array","items":{"type":"string"}},
        "raw":{"type":"array"},
        "labels":{"type":"object","additionalProperties":{"type":"string"}},
        "mystery":{}}})"));
    schema[u"properties"_s] = protocol::AnyCodable(properties);
    auto hints = devgateway::channels::configUiHints();
    hints[u"showcase"_s] = protocol::AnyCodable(parseObject(R"({"order":5})"));
    devgateway::channels::setConfigSchemaOverride(state, schema, hints);
    state.config[u"showcase"_s] = protocol::AnyCodable(parseObject(R"({"name":"Studio Mac","apiToken":"tok-123",
      "level":"medium","retries":3,"ratio":0.75,"enabled":true,"hosts":["alpha.local","beta.local"],
      "raw":[{"x":1},"two"],"labels":{"team":"core"}})"));
}

struct LiveSettings
{
    explicit LiveSettings(ConfigSettings::Options options = {}, bool withGateway = true)
    {
        gateway.reset(devgateway::DevGateway::start(0, token, QString()));
        if (!gateway)
            return;
        devgateway::channels::seedConfig(gateway->state());
        addShowcaseSection(gateway->state());
        connection = viewshots::devGatewayConnection(gateway->url(), token);
        if (!withGateway)
            gateway.reset();
        configStore = std::make_unique<ConfigStore>(
            std::shared_ptr<ConfigGatewayRequester>(connection.get(), [](ConfigGatewayRequester *) {}),
            [] { return false; });
        appState = std::make_unique<AppState>(true);
        store = std::make_unique<ChannelsStore>(
            ChannelsStore::Dependencies { connection.get(), configStore.get(), appState.get() }, false);
        ChannelsStore *channels = store.get();
        SettingsPaneRegistry::setFactory(SettingsTab::config, [channels, options](QWidget *parent) -> QWidget * {
            return new ConfigSettings(channels, options, parent);
        });
        SettingsPaneRegistry::setFactory(SettingsTab::about, [](QWidget *parent) -> QWidget * {
            AboutSettings::Dependencies deps;
            deps.info = { { u"CFBundleShortVersionString"_s, u"0.1.0"_s }, { u"CFBundleVersion"_s, u"412"_s },
                { u"VantrelBuildTimestamp"_s, u"2026-12-14T21:05:09Z"_s }, { u"VantrelGitCommit"_s, u"ac2d7194e1"_s } };
            static DisabledUpdaterController updater;
            deps.updater = &updater;
            deps.defaults = std::make_shared<UserDefaults>();
            deps.openUrl = [](const QUrl &) {};
            return new AboutSettings(std::move(deps), parent);
        });
        host = std::make_unique<SettingsPanesView>(appState.get());
        host->resize(1120, 780);
    }
    ~LiveSettings()
    {
        host.reset();
        for (const SettingsPage &page : SettingsPaneRegistry::registeredPages())
            SettingsPaneRegistry::setFactory(page, {});
    }
    ConfigSettings *showConfig()
    {
        host->select(SettingsPage::of(SettingsTab::config));
        host->show();
        auto *config = qobject_cast<ConfigSettings *>(host->currentPane());
        viewshots::ShotContext::waitFor(
            [this] {
                return !store->configSchemaLoading() && (store->configLoaded() || store->configStatus().has_value());
            },
            5000);
        return config;
    }

    const QString token = QStringLiteral("viewshots");
    std::unique_ptr<devgateway::DevGateway> gateway;
    std::unique_ptr<GatewayConnection> connection;
    std::unique_ptr<ConfigStore> configStore;
    std::unique_ptr<AppState> appState;
    std::unique_ptr<ChannelsStore> store;
    SettingsTabRouter router;
    SharedInstance<SettingsTabRouter>::Scoped routerScope { router };
    std::unique_ptr<SettingsPanesView> host;
};

ConfigPath keyPath(std::initializer_list<const char *> keys)
{
    ConfigPath path;
    for (const char *key : keys)
        path.append(ConfigPathSegment::key(QString::fromUtf8(key)));
    return path;
}

} // namespace

VANTREL_VIEW_SHOT("settings-config")
{
    LiveSettings live;
    if (!live.host)
        return;
    ConfigSettings *config = live.showConfig();
    if (!config)
        return;
    config->selectSection(u"channels"_s);
    config->selectSubsection(SubsectionSelection::key(u"telegram"_s));
    shot.save(live.host.get(), u"settings-config"_s);
}

VANTREL_VIEW_SHOT("settings-config-kinds")
{
    LiveSettings live;
    if (!live.host)
        return;
    ConfigSettings *config = live.showConfig();
    if (!config)
        return;
    config->selectSection(u"showcase"_s);
    config->selectSubsection(SubsectionSelection::all());
    live.store->updateConfigValue(keyPath({ "showcase", "name" }), protocol::AnyCodable(u"Studio Mac mini"_s));
    shot.save(live.host.get(), u"settings-config-kinds"_s);
}

VANTREL_VIEW_SHOT("settings-config-refused")
{
    LiveSettings live;
    if (!live.host)
        return;
    ConfigSettings *config = live.showConfig();
    if (!config)
        return;
    config->selectSection(u"ui"_s);
    live.store->updateConfigValue(keyPath({ "ui", "hotkey" }), protocol::AnyCodable(u"Ctrl+Shift+V"_s));
    live.gateway->state().config[u"ui"_s] = protocol::AnyCodable(parseObject(R"({"seamColor":"#00FF00"})"));
    config->saveButton()->click();
    viewshots::ShotContext::waitFor([&] { return !live.store->isSavingConfig(); }, 5000);
    shot.save(live.host.get(), u"settings-config-refused"_s);
}

VANTREL_VIEW_SHOT("settings-config-nix")
{
    LiveSettings live({ true, false });
    if (!live.host)
        return;
    ConfigSettings *config = live.showConfig();
    if (!config)
        return;
    config->selectSection(u"gateway"_s);
    config->selectSubsection(SubsectionSelection::all());
    shot.save(live.host.get(), u"settings-config-nix"_s);
}

VANTREL_VIEW_SHOT("settings-config-no-schema")
{
    LiveSettings live({}, false);
    if (!live.host)
        return;
    live.showConfig();
    shot.save(live.host.get(), u"settings-config-no-schema"_s);
}

VANTREL_VIEW_SHOT("settings-about")
{
    LiveSettings live;
    if (!live.host)
        return;
    live.host->select(SettingsPage::of(SettingsTab::about));
    shot.save(live.host.get(), u"settings-about"_s);
}
