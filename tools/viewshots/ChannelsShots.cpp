// The Channels settings tab live against the in-process development gateway: the list with
// configured and available channels (Telegram selected), a channel in error (Signal) and an
// unknown one (Matrix), WhatsApp linking with its QR code, and the configuration editor with
// nested objects, lists, choices, a secret and extra entries (models).
#include "DevGateway.h"
#include "DevGatewayChannelsHandlers.h"
#include "DevGatewayConnection.h"
#include "Vantrel/Channels/ChannelsStore.h"
#include "Vantrel/ChannelsPane/ChannelsStoreDraftAccess.h"
#include "Vantrel/ChannelsPane/Widgets/ChannelsSettings.h"
#include "Vantrel/ChannelsPane/Widgets/ConfigSchemaFormView.h"
#include "Vantrel/Config/ConfigStore.h"
#include "Vantrel/Connection/GatewayConnection.h"
#include "Vantrel/State/AppState.h"
#include "ViewShots.h"

#include <QPushButton>
#include <QScrollArea>

using namespace vantrel;

namespace {

// The gateway, the stores and the tab, loaded.
struct LiveTab
{
    // Linking shows the QR code only for a WhatsApp not linked yet.
    explicit LiveTab(bool whatsappLinked = true)
    {
        gateway.reset(devgateway::DevGateway::start(0, token, QString()));
        if (!gateway)
            return;
        devgateway::channels::seedConfig(gateway->state());
        devgateway::channels::seedChannelStates(gateway->state());
        gateway->state().whatsappLinked = whatsappLinked;
        gateway->state().whatsappScanDelayMs = -1;
        connection = viewshots::devGatewayConnection(gateway->url(), token);
        configStore = std::make_unique<ConfigStore>(
            std::shared_ptr<ConfigGatewayRequester>(connection.get(), [](ConfigGatewayRequester *) {}),
            [] { return false; });
        appState = std::make_unique<AppState>(true);
        store = std::make_unique<ChannelsStore>(
            ChannelsStore::Dependencies { connection.get(), configStore.get(), appState.get() }, false);
        tab = std::make_unique<ChannelsSettings>(store.get(), [] { return QDateTime::currentDateTimeUtc(); });
        tab->resize(940, 720);
        tab->show();
        viewshots::ShotContext::waitFor(
            [this] { return store->configLoaded() && store->configSchema() && !store->isRefreshing(); }, 5000);
    }
    void select(const QString &id)
    {
        for (const ChannelItem &item : tab->sidebarItems()) {
            if (item.id == id)
                tab->selectChannel(item);
        }
    }

    const QString token = QStringLiteral("viewshots");
    std::unique_ptr<devgateway::DevGateway> gateway;
    std::unique_ptr<GatewayConnection> connection;
    std::unique_ptr<ConfigStore> configStore;
    std::unique_ptr<AppState> appState;
    std::unique_ptr<ChannelsStore> store;
    std::unique_ptr<ChannelsSettings> tab;
};

} // namespace

VANTREL_VIEW_SHOT("channels-tab")
{
    LiveTab live;
    if (!live.tab)
        return;
    shot.save(live.tab.get(), QStringLiteral("channels-tab"));
}

VANTREL_VIEW_SHOT("channels-error")
{
    LiveTab live;
    if (!live.tab)
        return;
    live.select(QStringLiteral("signal"));
    shot.save(live.tab.get(), QStringLiteral("channels-error"));
    live.select(QStringLiteral("matrix"));
    shot.save(live.tab.get(), QStringLiteral("channels-unknown"));
}

VANTREL_VIEW_SHOT("channels-whatsapp")
{
    LiveTab live(false);
    if (!live.tab)
        return;
    live.select(QStringLiteral("whatsapp"));
    live.tab->showQrButton()->click();
    viewshots::ShotContext::waitFor([&] { return live.store->whatsappLoginQrDataUrl().has_value(); }, 5000);
    viewshots::ShotContext::settle();
    shot.save(live.tab.get(), QStringLiteral("channels-whatsapp"));
}

VANTREL_VIEW_SHOT("channels-config-editor")
{
    LiveTab live;
    if (!live.tab)
        return;
    live.select(QStringLiteral("discord"));
    live.tab->resize(940, 900);
    shot.save(live.tab.get(), QStringLiteral("channels-discord"));
    // The models section: nested objects, extra entries, a list of objects, a choice, a secret.
    ChannelsStoreDraftAccess access(live.store.get());
    QScrollArea area;
    auto *form = new ConfigSchemaFormView(&access);
    QObject::connect(live.store.get(), &ChannelsStore::configDraftChanged, form, &ConfigSchemaFormView::sync);
    const ConfigPath path { ConfigPathSegment::key(QStringLiteral("models")) };
    form->setSchema(*live.store->configSchema()->node(path), path);
    form->setContentsMargins(16, 16, 16, 16);
    area.setWidget(form);
    area.setWidgetResizable(true);
    area.resize(640, 900);
    shot.save(&area, QStringLiteral("channels-config-models"));
}
