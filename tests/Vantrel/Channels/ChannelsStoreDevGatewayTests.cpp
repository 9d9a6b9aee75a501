// The channels store against the development gateway over loopback.

#include "DevGatewayChannelsHandlers.h"
#include "Vantrel/Channels/ChannelsStore.h"
#include "Vantrel/Config/ConfigStore.h"
#include "Vantrel/Config/VantrelPaths.h"
#include "Vantrel/Gateway/GatewayProcessManager.h"
#include "Vantrel/Gateway/HealthSnapshot.h"
#include "Vantrel/State/AppState.h"

#include "../StatusItem/DevGatewayFixture.h"

#include <QFile>
#include <QImage>

namespace ChannelsStoreDevGatewayTests {

using namespace vantrel;
using protocol::AnyCodable;
using test::runTask;
using test::runVoidTask;
using test::waitUntil;
using Snap = ChannelsStatusSnapshot;

namespace {

ConfigPathSegment k(const char *name)
{
    return ConfigPathSegment::key(QString::fromUtf8(name));
}

AnyCodable json(const char *text)
{
    return *protocol::Json::parse(QByteArrayView(text));
}

class ChannelsStoreOnGateway : public test::DevGatewayFixture
{
protected:
    void SetUp() override
    {
        DevGatewayFixture::SetUp();
        devgateway::channels::seedConfig(gateway->state());
        gateway->state().whatsappScanDelayMs = 20;
        // The store's requests and the configuration store share the one loopback connection.
        configStore = std::make_unique<ConfigStore>(
            std::shared_ptr<ConfigGatewayRequester>(connection.get(), [](ConfigGatewayRequester *) {}),
            [] { return false; });
        appState = std::make_unique<AppState>(true);
    }

    std::unique_ptr<ChannelsStore> makeStore(
        std::chrono::milliseconds interval = std::chrono::milliseconds(45000), bool preview = false)
    {
        return std::make_unique<ChannelsStore>(
            ChannelsStore::Dependencies { connection.get(), configStore.get(), appState.get(), interval }, preview);
    }

    // The methods of these names the gateway received, in order.
    QStringList received(const QStringList &methods) const
    {
        QStringList out;
        for (const QString &method : gateway->receivedMethods()) {
            if (methods.contains(method))
                out.append(method);
        }
        return out;
    }

    AnyCodable gatewayConfigAt(const QString &dotted)
    {
        AnyCodable value(gateway->state().config);
        for (const QString &key : dotted.split(QLatin1Char('.'))) {
            const AnyCodable *member = value.find(key);
            if (!member)
                return AnyCodable(QStringLiteral("<missing>"));
            value = *member;
        }
        return value;
    }

    std::unique_ptr<ConfigStore> configStore;
    std::unique_ptr<AppState> appState;
};

const QString status = QStringLiteral("channels.status");
const QString schema = QStringLiteral("config.schema");
const QString get = QStringLiteral("config.get");
const QString set = QStringLiteral("config.set");

} // namespace

TEST_F(ChannelsStoreOnGateway, TheFirstPassProbesThenLoadsSchemaAndConfiguration)
{
    auto store = makeStore();
    store->start();
    store->start();
    EXPECT_TRUE(store->isPolling());
    ASSERT_TRUE(waitUntil([&] { return store->configLoaded(); }));
    EXPECT_EQ(received({ status, schema, get }), (QStringList { status, schema, get }));
    EXPECT_EQ(lastParams(status).find(QStringLiteral("probe"))->asBool(), true);
    EXPECT_EQ(lastParams(status).find(QStringLiteral("timeoutMs"))->asInteger(), 8000);

    // The snapshot, its typed records and the lookups.
    ASSERT_TRUE(store->snapshot());
    EXPECT_FALSE(store->lastError());
    EXPECT_TRUE(store->lastSuccess());
    EXPECT_EQ(store->orderedChannelIds(),
        (QStringList { QStringLiteral("whatsapp"), QStringLiteral("telegram"), QStringLiteral("discord"),
            QStringLiteral("googlechat"), QStringLiteral("signal"), QStringLiteral("imessage") }));
    EXPECT_EQ(store->resolveChannelLabel(QStringLiteral("googlechat")), QStringLiteral("Google Chat"));
    EXPECT_EQ(store->resolveChannelSystemImage(QStringLiteral("telegram")), QStringLiteral("paperplane"));
    const auto telegram = store->snapshot()->decodeChannel<Snap::TelegramStatus>(QStringLiteral("telegram"));
    ASSERT_TRUE(telegram && telegram->probe && telegram->probe->bot);
    EXPECT_EQ(telegram->probe->bot->id, 7012345678);
    const auto discord = store->snapshot()->decodeChannel<Snap::DiscordStatus>(QStringLiteral("discord"));
    ASSERT_TRUE(discord && discord->probe && discord->probe->bot);
    EXPECT_EQ(discord->probe->bot->id, QStringLiteral("1187654321098765432"));
    const auto signal = store->snapshot()->decodeChannel<Snap::SignalStatus>(QStringLiteral("signal"));
    ASSERT_TRUE(signal);
    EXPECT_TRUE(signal->lastError && signal->lastError->contains(QStringLiteral("not reachable")));
    EXPECT_TRUE(store->snapshot()->decodeChannel<Snap::WhatsAppStatus>(QStringLiteral("whatsapp")));
    EXPECT_TRUE(store->snapshot()->decodeChannel<Snap::GoogleChatStatus>(QStringLiteral("googlechat")));
    EXPECT_TRUE(store->snapshot()->decodeChannel<Snap::IMessageStatus>(QStringLiteral("imessage")));

    // Schema, hints, configuration and the accent colour.
    ASSERT_TRUE(store->configSchema());
    EXPECT_EQ(store->configSchema()
                  ->node({ k("channels"), k("discord"), k("guilds"), k("1203"), k("requireMention") })
                  ->schemaType(),
        QStringLiteral("boolean"));
    const auto hint = hintForPath(
        { k("channels"), k("discord"), k("guilds"), k("1203"), k("requireMention") }, store->configUiHints());
    ASSERT_TRUE(hint);
    EXPECT_EQ(hint->label, QStringLiteral("Require mention"));
    EXPECT_EQ(AnyCodable(store->configRoot()), AnyCodable(gateway->state().config));
    EXPECT_EQ(AnyCodable(store->configDraft()), AnyCodable(store->configRoot()));
    EXPECT_EQ(store->configDraftBaseHash(), gateway->state().configHash());
    EXPECT_FALSE(store->configDirty());
    EXPECT_FALSE(store->configStatus());
    EXPECT_EQ(appState->seamColorHex(), QStringLiteral("#FF4F00"));
    store->stop();
    EXPECT_FALSE(store->isPolling());
}

TEST_F(ChannelsStoreOnGateway, LaterPassesRefreshWithoutProbingAndARestartProbesAgain)
{
    auto store = makeStore(std::chrono::milliseconds(5));
    store->start();
    ASSERT_TRUE(waitUntil([&] { return gateway->receivedMethods().count(status) >= 3; }));
    EXPECT_EQ(lastParams(status).find(QStringLiteral("probe"))->asBool(), false);
    EXPECT_EQ(gateway->receivedMethods().count(schema), 1);
    store->stop();
    store->start();
    ASSERT_TRUE(waitUntil([&] { return gateway->receivedMethods().count(schema) == 2; }));
    ASSERT_TRUE(waitUntil([&] { return gateway->receivedMethods().count(get) == 2; }));
    store->stop();
}

TEST_F(ChannelsStoreOnGateway, APreviewStoreNeverPollsButStillRefreshes)
{
    auto store = makeStore(std::chrono::milliseconds(5), true);
    store->start();
    EXPECT_FALSE(store->isPolling());
    runVoidTask(store->refresh(true));
    EXPECT_TRUE(store->snapshot());
    EXPECT_EQ(received({ status, schema, get }), QStringList { status });
}

TEST_F(ChannelsStoreOnGateway, OverlappingOperationsSendOneRequest)
{
    auto store = makeStore();
    runVoidTask(store->loadConfig());
    for (const QString &method : { status, schema, set })
        gateway->setReplyDelay(method, 50);
    auto refreshing = store->refresh(true);
    EXPECT_TRUE(store->isRefreshing());
    runVoidTask(store->refresh(false));
    auto loading = store->loadConfigSchema();
    EXPECT_TRUE(store->configSchemaLoading());
    runVoidTask(store->loadConfigSchema());
    auto saving = store->saveConfigDraft();
    EXPECT_TRUE(store->isSavingConfig());
    runVoidTask(store->saveConfigDraft());
    ASSERT_TRUE(
        waitUntil([&] { return !store->isRefreshing() && !store->configSchemaLoading() && !store->isSavingConfig(); }));
    EXPECT_EQ(gateway->receivedMethods().count(status), 1);
    EXPECT_EQ(gateway->receivedMethods().count(schema), 1);
    EXPECT_EQ(gateway->receivedMethods().count(set), 1);
}

TEST_F(ChannelsStoreOnGateway, AFailedRefreshKeepsTheLastSnapshot)
{
    auto store = makeStore();
    runVoidTask(store->refresh(true));
    ASSERT_TRUE(store->snapshot());
    const auto success = store->lastSuccess();
    int snapshotSignals = 0;
    QObject::connect(store.get(), &ChannelsStore::snapshotChanged, store.get(), [&] { ++snapshotSignals; });
    gateway.reset();
    runVoidTask(store->refresh(true));
    EXPECT_TRUE(store->snapshot());
    EXPECT_EQ(store->lastSuccess(), success);
    ASSERT_TRUE(store->lastError());
    EXPECT_FALSE(store->lastError()->isEmpty());
    EXPECT_EQ(snapshotSignals, 0);
    EXPECT_FALSE(store->isRefreshing());
}

TEST(ChannelsStatusPayload, AnUndecodablePayloadNamesTheMethod)
{
    try {
        GatewayConnection::decodePayload<Snap>(QStringLiteral("channels.status"), R"({"ts":1})");
        ADD_FAILURE() << "expected a decoding error";
    } catch (const GatewayDecodingError &error) {
        EXPECT_TRUE(error.message().startsWith(QStringLiteral("channels.status: "))) << error.message().toStdString();
    }
}

TEST_F(ChannelsStoreOnGateway, TheQrLoginWaitsOnlyAfterTheStartReturned)
{
    auto store = makeStore();
    runVoidTask(store->startWhatsAppLogin(false, true));
    // The start has returned with its code; the wait it posted follows on its own (an eager
    // start from inside would have found the busy flag raised and returned without waiting).
    ASSERT_TRUE(store->whatsappLoginQrDataUrl());
    const QString url = *store->whatsappLoginQrDataUrl();
    ASSERT_TRUE(url.startsWith(QStringLiteral("data:image/png;base64,")));
    const QImage qr = QImage::fromData(QByteArray::fromBase64(url.mid(22).toLatin1()), "PNG");
    EXPECT_FALSE(qr.isNull());
    EXPECT_EQ(qr.width(), qr.height());

    ASSERT_TRUE(waitUntil([&] { return store->whatsappLoginConnected() == true && !store->whatsappBusy(); }));
    EXPECT_FALSE(store->whatsappLoginQrDataUrl());
    EXPECT_TRUE(store->whatsappLoginMessage()->contains(QStringLiteral("Linked")));
    EXPECT_EQ(lastParams(QStringLiteral("web.login.wait")).find(QStringLiteral("timeoutMs"))->asInteger(),
        ChannelsStore::loginWaitTimeoutMs);
    const QStringList methods { QStringLiteral("web.login.start"), QStringLiteral("web.login.wait"), status };
    EXPECT_EQ(received(methods), (QStringList { methods[0], status, methods[1], status }));
    const auto whatsapp = store->snapshot()->decodeChannel<Snap::WhatsAppStatus>(QStringLiteral("whatsapp"));
    ASSERT_TRUE(whatsapp);
    EXPECT_TRUE(whatsapp->linked);

    // Linked: a start without force shows the gateway's message, no code and no wait.
    runVoidTask(store->startWhatsAppLogin(false, true));
    EXPECT_FALSE(store->whatsappLoginQrDataUrl());
    EXPECT_TRUE(store->whatsappLoginMessage()->contains(QStringLiteral("already linked")));
    EXPECT_FALSE(store->whatsappLoginConnected());

    runVoidTask(store->logoutWhatsApp());
    EXPECT_EQ(store->whatsappLoginMessage(), QStringLiteral("Logged out and cleared credentials."));
    runVoidTask(store->logoutWhatsApp());
    EXPECT_EQ(store->whatsappLoginMessage(), QStringLiteral("No WhatsApp session found."));
}

TEST_F(ChannelsStoreOnGateway, AWaitThatTimesOutKeepsTheCodeAndALogoutDuringTheWaitIsDropped)
{
    gateway->state().whatsappScanDelayMs = -1;
    auto store = makeStore();
    runVoidTask(store->startWhatsAppLogin(true, false));
    ASSERT_TRUE(store->whatsappLoginQrDataUrl());
    const QString code = *store->whatsappLoginQrDataUrl();

    auto waiting = store->waitWhatsAppLogin(60);
    EXPECT_TRUE(store->whatsappBusy());
    runVoidTask(store->logoutWhatsApp());
    EXPECT_EQ(gateway->receivedMethods().count(QStringLiteral("channels.logout")), 0);
    ASSERT_TRUE(waitUntil([&] { return !store->whatsappBusy(); }));
    EXPECT_EQ(store->whatsappLoginConnected(), false);
    EXPECT_EQ(store->whatsappLoginQrDataUrl(), code);
    EXPECT_TRUE(store->whatsappLoginMessage()->contains(QStringLiteral("Still waiting")));
    EXPECT_EQ(gateway->receivedMethods().count(QStringLiteral("web.login.wait")), 1);
}

TEST_F(ChannelsStoreOnGateway, TheTelegramLogoutReloadsTheConfiguration)
{
    auto store = makeStore();
    runVoidTask(store->loadConfig());
    ASSERT_TRUE(store->configValue({ k("channels"), k("telegram"), k("botToken") }));
    QList<std::optional<QString>> statuses;
    QObject::connect(
        store.get(), &ChannelsStore::configStatusChanged, store.get(), [&] { statuses.append(store->configStatus()); });

    runVoidTask(store->logoutTelegram());
    EXPECT_EQ(statuses,
        (QList<std::optional<QString>> { QStringLiteral("Telegram token cleared."), std::optional<QString>() }));
    EXPECT_EQ(gatewayConfigAt(QStringLiteral("channels.telegram.botToken")), AnyCodable(QStringLiteral("<missing>")));
    EXPECT_FALSE(store->configValue({ k("channels"), k("telegram"), k("botToken") }));
    EXPECT_EQ(received({ QStringLiteral("channels.logout"), get, status }),
        (QStringList { get, QStringLiteral("channels.logout"), get, status }));
    const auto telegram = store->snapshot()->decodeChannel<Snap::TelegramStatus>(QStringLiteral("telegram"));
    ASSERT_TRUE(telegram);
    EXPECT_FALSE(telegram->configured);
    EXPECT_FALSE(store->telegramBusy());

    // Again, with the token still in the gateway's environment.
    gateway->state().telegramEnvToken = true;
    statuses.clear();
    runVoidTask(store->logoutTelegram());
    EXPECT_EQ(statuses.value(0), QStringLiteral("Telegram token still set via env; config cleared."));
    EXPECT_FALSE(store->configStatus());
}

TEST_F(ChannelsStoreOnGateway, ADraftIsEditedAndSavedAgainstItsBase)
{
    auto store = makeStore();
    runVoidTask(store->loadConfig());
    const QString base = gateway->state().configHash();
    int dirtySignals = 0;
    QObject::connect(store.get(), &ChannelsStore::configDirtyChanged, store.get(), [&] { ++dirtySignals; });

    store->updateConfigValue({ k("channels"), k("telegram"), k("dmPolicy") }, AnyCodable(QStringLiteral("open")));
    store->updateConfigValue({ k("gateway"), k("port") }, AnyCodable(qint64(18790)));
    store->updateConfigValue({ k("agents"), k("defaults"), k("temperature") }, AnyCodable(1.0));
    store->updateConfigValue({ k("nothing"), k("here") }, std::nullopt);
    EXPECT_TRUE(store->configDirty());
    EXPECT_EQ(dirtySignals, 1);
    EXPECT_FALSE(store->configDraft().count(QStringLiteral("nothing")));
    EXPECT_EQ(store->configValue({ k("channels"), k("telegram"), k("dmPolicy") }), AnyCodable(QStringLiteral("open")));
    // The loaded root is untouched by draft edits.
    EXPECT_EQ(AnyCodable(store->configRoot()), AnyCodable(gateway->state().config));

    runVoidTask(store->saveConfigDraft());
    EXPECT_FALSE(store->configStatus());
    EXPECT_FALSE(store->configDirty());
    EXPECT_EQ(lastParams(set).find(QStringLiteral("baseHash"))->asString(), base);
    EXPECT_EQ(gatewayConfigAt(QStringLiteral("channels.telegram.dmPolicy")), AnyCodable(QStringLiteral("open")));
    EXPECT_EQ(gatewayConfigAt(QStringLiteral("gateway.port")), AnyCodable(qint64(18790)));
    EXPECT_TRUE(gatewayConfigAt(QStringLiteral("agents.defaults.temperature")).isDouble());
    EXPECT_EQ(AnyCodable(store->configDraft()), AnyCodable(gateway->state().config));
    EXPECT_EQ(store->configDraftBaseHash(), gateway->state().configHash());
    EXPECT_FALSE(QFile::exists(VantrelPaths::configURL()));
}

TEST_F(ChannelsStoreOnGateway, AStaleDraftIsRefusedAndKept)
{
    auto store = makeStore();
    runVoidTask(store->loadConfig());
    store->updateConfigValue({ k("gateway"), k("port") }, AnyCodable(qint64(18790)));
    // Someone else changes the configuration behind the app's back.
    AnyCodable::Object theirs = gateway->state().config;
    theirs.insert_or_assign(QStringLiteral("ui"), json(R"({"seamColor":"#00AAFF"})"));
    gateway->state().config = theirs;

    runVoidTask(store->saveConfigDraft());
    EXPECT_EQ(store->configStatus(), ChannelsStore::staleDraftMessage());
    EXPECT_TRUE(store->configDirty());
    EXPECT_EQ(store->configValue({ k("gateway"), k("port") }), AnyCodable(qint64(18790)));
    EXPECT_EQ(AnyCodable(gateway->state().config), AnyCodable(theirs));
    EXPECT_FALSE(QFile::exists(VantrelPaths::configURL()));
    EXPECT_FALSE(store->isSavingConfig());

    // The user's reload starts again from the gateway's configuration.
    runVoidTask(store->loadConfig());
    EXPECT_FALSE(store->configDirty());
    EXPECT_EQ(store->configValue({ k("gateway"), k("port") }), AnyCodable(qint64(18789)));
    EXPECT_EQ(appState->seamColorHex(), QStringLiteral("#00AAFF"));
    runVoidTask(store->saveConfigDraft());
    EXPECT_FALSE(store->configStatus());
}

TEST_F(ChannelsStoreOnGateway, AutomaticLoadsKeepUnsavedEdits)
{
    auto store = makeStore();
    runVoidTask(store->loadConfig());
    store->updateConfigValue({ k("gateway"), k("port") }, AnyCodable(qint64(18790)));
    const auto draftBase = store->configDraftBaseHash();
    gateway->state().config.insert_or_assign(QStringLiteral("ui"), json(R"({"seamColor":"#123456"})"));

    store->start();
    ASSERT_TRUE(waitUntil([&] { return gateway->receivedMethods().count(get) == 2; }));
    ASSERT_TRUE(
        waitUntil([&] { return store->configRoot().at(QStringLiteral("ui")) == json(R"({"seamColor":"#123456"})"); }));
    store->stop();
    EXPECT_TRUE(store->configDirty());
    EXPECT_EQ(store->configValue({ k("gateway"), k("port") }), AnyCodable(qint64(18790)));
    EXPECT_EQ(store->configDraftBaseHash(), draftBase);
    EXPECT_EQ(appState->seamColorHex(), QStringLiteral("#123456"));
}

TEST_F(ChannelsStoreOnGateway, NothingIsSavedBeforeALoadAndAFailedLoadKeepsState)
{
    auto store = makeStore();
    runVoidTask(store->saveConfigDraft());
    EXPECT_TRUE(store->configStatus());
    EXPECT_EQ(gateway->receivedMethods().count(set), 0);

    runVoidTask(store->loadConfig());
    store->updateConfigValue({ k("gateway"), k("port") }, AnyCodable(qint64(1)));
    gateway.reset();
    runVoidTask(store->loadConfig());
    ASSERT_TRUE(store->configStatus());
    EXPECT_TRUE(store->configLoaded());
    EXPECT_TRUE(store->configDirty());
    EXPECT_EQ(store->configValue({ k("gateway"), k("port") }), AnyCodable(qint64(1)));
}

TEST_F(ChannelsStoreOnGateway, AChannelSectionAtTheTopLevelIsReadUnderChannels)
{
    gateway->state().config = json(R"({"telegram":{"botToken":"t"}})").asObject();
    auto store = makeStore();
    runVoidTask(store->loadConfig());
    EXPECT_EQ(store->configValue({ k("channels"), k("telegram"), k("botToken") }), AnyCodable(QStringLiteral("t")));
    EXPECT_FALSE(store->configValue({ k("channels") }));
    EXPECT_FALSE(appState->seamColorHex());
}

// The gateway's health report and its channels' status tell one story: the General pane (the
// health report's link line, the account card's counts) and the Channels tab never disagree on
// whether WhatsApp is linked, which channels there are or how many sessions.
TEST_F(ChannelsStoreOnGateway, HealthAndChannelStatusAgree)
{
    seedSessions();
    auto store = makeStore();
    for (const bool linked : { false, true }) {
        SCOPED_TRACE(linked ? "WhatsApp linked" : "WhatsApp not linked");
        gateway->state().whatsappLinked = linked;
        ASSERT_TRUE(runVoidTask(store->refresh(true)));
        const auto whatsapp = store->snapshot()->decodeChannel<Snap::WhatsAppStatus>(QStringLiteral("whatsapp"));
        ASSERT_TRUE(whatsapp);
        EXPECT_EQ(whatsapp->linked, linked);

        const auto payload = runTask(connection->request(QStringLiteral("health"), std::nullopt, 10000.0));
        ASSERT_TRUE(payload);
        const std::optional<HealthSnapshot> health = decodeHealthSnapshot(*payload);
        ASSERT_TRUE(health);
        ASSERT_TRUE(health->channel(QStringLiteral("whatsapp")));
        EXPECT_EQ(health->channel(QStringLiteral("whatsapp"))->linked, linked);
        EXPECT_EQ(health->order(), store->orderedChannelIds());
        // What the General pane says of the gateway it attached to.
        const QString details = GatewayProcessManager::describe(std::nullopt, 1, health);
        EXPECT_EQ(details.contains(QStringLiteral("WhatsApp linked")), linked) << details.toStdString();
        const auto telegram = store->snapshot()->decodeChannel<Snap::TelegramStatus>(QStringLiteral("telegram"));
        ASSERT_TRUE(telegram && health->channel(QStringLiteral("telegram")));
        EXPECT_EQ(health->channel(QStringLiteral("telegram"))->configured, telegram->configured);
    }
    const auto payload = runTask(connection->request(QStringLiteral("health"), std::nullopt, 10000.0));
    ASSERT_TRUE(payload);
    const auto listed = runTask(connection->request(QStringLiteral("sessions.list"), std::nullopt, 10000.0));
    ASSERT_TRUE(listed);
    const auto sessions = protocol::Json::parse(*listed);
    ASSERT_TRUE(sessions && sessions->find(QStringLiteral("count")));
    EXPECT_GT(sessions->find(QStringLiteral("count"))->asInteger(), 0);
    EXPECT_EQ(decodeHealthSnapshot(*payload)->sessions.count, sessions->find(QStringLiteral("count"))->asInteger());
}

} // namespace ChannelsStoreDevGatewayTests
