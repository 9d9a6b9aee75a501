// The Channels tab against the development gateway over loopback, widgets offscreen; the form
// renderer on an in-memory draft; the QR data URL decoder.

#include "DevGatewayChannelsHandlers.h"
#include "Vantrel/Channels/ChannelsStore.h"
#include "Vantrel/Channels/ConfigDraftValues.h"
#include "Vantrel/ChannelsPane/WhatsAppQrImage.h"
#include "Vantrel/ChannelsPane/Widgets/ChannelConfigFormView.h"
#include "Vantrel/ChannelsPane/Widgets/ChannelsSettings.h"
#include "Vantrel/ChannelsPane/Widgets/ConfigSchemaFormView.h"
#include "Vantrel/Config/ConfigStore.h"
#include "Vantrel/State/AppState.h"
#include "Vantrel/Support/Widgets/SettingsRefreshButton.h"
#include "VantrelProtocol/Json.h"

#include "../StatusItem/DevGatewayFixture.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace vantrel;
using protocol::AnyCodable;
using test::waitUntil;

namespace {

class ChannelsTab : public test::DevGatewayFixture
{
protected:
    void SetUp() override
    {
        DevGatewayFixture::SetUp();
        devgateway::channels::seedConfig(gateway->state());
        gateway->state().whatsappScanDelayMs = 20;
        configStore = std::make_unique<ConfigStore>(
            std::shared_ptr<ConfigGatewayRequester>(connection.get(), [](ConfigGatewayRequester *) {}),
            [] { return false; });
        appState = std::make_unique<AppState>(true);
        store = std::make_unique<ChannelsStore>(
            ChannelsStore::Dependencies { connection.get(), configStore.get(), appState.get() }, false);
    }
    void TearDown() override
    {
        tab.reset();
        store.reset();
        DevGatewayFixture::TearDown();
    }

    ChannelsSettings &showTab()
    {
        tab = std::make_unique<ChannelsSettings>(store.get(), [] { return QDateTime::currentDateTimeUtc(); });
        tab->resize(900, 700);
        tab->show();
        return *tab;
    }

    ChannelItem item(const QString &id) const
    {
        for (const ChannelItem &channel : tab->sidebarItems()) {
            if (channel.id == id)
                return channel;
        }
        ADD_FAILURE() << id.toStdString();
        return {};
    }

    std::unique_ptr<ConfigStore> configStore;
    std::unique_ptr<AppState> appState;
    std::unique_ptr<ChannelsStore> store;
    std::unique_ptr<ChannelsSettings> tab;
};

} // namespace

TEST_F(ChannelsTab, ShowingPollsAndSelectsTheFirstChannelHidingStops)
{
    gateway->state().channelStatusOverrides[QStringLiteral("matrix")]
        = protocol::Json::parse(QByteArrayView(R"({"configured":true,"lastError":"<b>bad</b> gateway"})"))->asObject();
    ChannelsSettings &pane = showTab();
    EXPECT_TRUE(store->isPolling());
    EXPECT_TRUE(pane.showsEmptyDetail());
    ASSERT_TRUE(waitUntil([&] { return store->snapshot().has_value() && store->configLoaded(); }));
    EXPECT_EQ(pane.sidebarSectionTitles(), (QStringList { QStringLiteral("Configured"), QStringLiteral("Available") }));
    ASSERT_TRUE(pane.selectedChannel());
    // Telegram is the first configured channel in the gateway's order.
    EXPECT_EQ(pane.selectedChannel()->id, QStringLiteral("telegram"));
    EXPECT_FALSE(pane.showsEmptyDetail());
    EXPECT_EQ(pane.headerStatusText(), QStringLiteral("Running"));
    EXPECT_EQ(pane.headerLastCheckText(), QStringLiteral("Last check just now"));
    ASSERT_TRUE(pane.headerDetailsText());
    EXPECT_TRUE(pane.headerDetailsText()->contains(QStringLiteral("Bot: @vantrel_dev_bot")));
    ASSERT_TRUE(pane.logoutButton());

    // The unknown channel in error, its text plain.
    pane.selectChannel(item(QStringLiteral("matrix")));
    EXPECT_EQ(pane.headerStatusText(), QStringLiteral("Error"));
    EXPECT_TRUE(pane.headerShowsError());
    EXPECT_EQ(pane.headerDetailsText(), QStringLiteral("Error: <b>bad</b> gateway"));
    EXPECT_FALSE(pane.logoutButton());
    EXPECT_TRUE(pane.configForm()->showsUnavailable());

    pane.hide();
    EXPECT_FALSE(store->isPolling());
}

TEST_F(ChannelsTab, SaveIsEnabledOnlyForALoadedEditedDraft)
{
    ChannelsSettings &pane = showTab();
    ASSERT_TRUE(waitUntil([&] { return store->configLoaded() && store->configSchema().has_value(); }));
    pane.selectChannel(item(QStringLiteral("discord")));
    ASSERT_TRUE(pane.saveButton());
    EXPECT_FALSE(pane.saveButton()->isEnabled());
    ASSERT_TRUE(pane.configForm()->form());
    QCheckBox *enabled = pane.configForm()->form()->findChild<QCheckBox *>();
    ASSERT_TRUE(enabled);
    enabled->click();
    EXPECT_TRUE(store->configDirty());
    EXPECT_TRUE(pane.saveButton()->isEnabled());
    pane.saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !store->isSavingConfig() && !store->configDirty(); }));
    EXPECT_FALSE(pane.saveButton()->isEnabled());
    const AnyCodable *discord = gateway->state().config.at(QStringLiteral("channels")).find(QStringLiteral("discord"));
    ASSERT_TRUE(discord);
    EXPECT_EQ(*discord->find(QStringLiteral("enabled")), AnyCodable(false));
}

TEST_F(ChannelsTab, AnEditAfterAFailedLoadCannotBeSaved)
{
    // No schema and no configuration: the gateway is gone before the tab asks.
    gateway.reset();
    ChannelsSettings &pane = showTab();
    ASSERT_TRUE(waitUntil([&] { return store->configStatus().has_value(); }));
    store->updateConfigValue({ ConfigPathSegment::key(QStringLiteral("x")) }, AnyCodable(true));
    EXPECT_TRUE(store->configDirty());
    EXPECT_FALSE(store->configLoaded());
    if (pane.saveButton()) {
        EXPECT_FALSE(pane.saveButton()->isEnabled());
    }
}

TEST_F(ChannelsTab, WhatsAppLinkShowsTheCodeUntilScanned)
{
    // The scan happens long enough after the code shows that a loaded machine still sees it
    // (2 s was once too short with a whole clean-clone suite starting beside it).
    gateway->state().whatsappScanDelayMs = 6000;
    ChannelsSettings &pane = showTab();
    ASSERT_TRUE(waitUntil([&] { return store->configLoaded(); }));
    pane.selectChannel(item(QStringLiteral("whatsapp")));
    ASSERT_TRUE(pane.showQrButton());
    EXPECT_FALSE(pane.qrImageLabel()->isVisibleTo(&pane));
    pane.showQrButton()->click();
    ASSERT_TRUE(waitUntil([&] { return pane.qrImageLabel()->isVisibleTo(&pane); }));
    // The code shows as the login starts; the wait for its scan follows, and while it runs the
    // other actions are off (on a loaded machine the picture can show before the wait is asked).
    EXPECT_TRUE(waitUntil([&] { return !pane.relinkButton()->isEnabled() && !pane.logoutButton()->isEnabled(); }));
    EXPECT_EQ(pane.qrImageLabel()->size(), QSize(180, 180));
    ASSERT_TRUE(waitUntil([&] { return !store->whatsappBusy() && !pane.qrImageLabel()->isVisibleTo(&pane); }, 30000));
    EXPECT_TRUE(pane.loginMessageLabel()->text().contains(QStringLiteral("Linked")));
    EXPECT_TRUE(pane.relinkButton()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return pane.headerStatusText() == QStringLiteral("Connected"); }));
}

// ---- the renderer ----

namespace {

class MemoryDraft final : public ConfigDraftAccess
{
public:
    std::optional<AnyCodable> configValue(const ConfigPath &path) const override
    {
        return configdraft::valueAtPath(AnyCodable(draft), path);
    }
    void updateConfigValue(const ConfigPath &path, const std::optional<AnyCodable> &value) override
    {
        if (const auto written = configdraft::writtenValue(AnyCodable(draft), path, value);
            written && written->isObject())
            draft = written->asObject();
        if (changed)
            changed();
    }
    const ConfigUiHints &configUiHints() const override { return hints; }

    AnyCodable::Object draft;
    ConfigUiHints hints;
    std::function<void()> changed;
};

ConfigSchemaNode formSchema()
{
    return ConfigSchemaNode(protocol::Json::parse(QByteArrayView(R"({"type":"object","properties":{
        "name":{"type":"string"},"port":{"type":"number"},
        "tags":{"type":"array","items":{"type":"string"}},
        "extra":{"type":"object","additionalProperties":{"type":"string"}}}})"))
                                ->asObject());
}

QLineEdit *editorNamed(QWidget *root, const QString &name)
{
    for (QLineEdit *edit : root->findChildren<QLineEdit *>()) {
        if (edit->accessibleName() == name)
            return edit;
    }
    return nullptr;
}

} // namespace

TEST(ConfigSchemaFormView, TypingKeepsTheFocusedTextAndRebuildsNothing)
{
    MemoryDraft draft;
    draft.hints[QStringLiteral("name")].label = QStringLiteral("Name");
    draft.hints[QStringLiteral("port")].label = QStringLiteral("Port");
    ConfigSchemaFormView view(&draft);
    draft.changed = [&view] { view.sync(); };
    view.setSchema(formSchema(), {});
    view.show();
    QApplication::setActiveWindow(&view);
    const int built = view.nodesBuilt();

    QLineEdit *name = editorNamed(&view, QStringLiteral("Name"));
    ASSERT_TRUE(name);
    name->setFocus();
    QTest::keyClicks(name, QStringLiteral("a b "));
    EXPECT_EQ(name->text(), QStringLiteral("a b "));
    EXPECT_EQ(draft.configValue({ ConfigPathSegment::key(QStringLiteral("name")) }), AnyCodable(QStringLiteral("a b")));

    QLineEdit *port = editorNamed(&view, QStringLiteral("Port"));
    ASSERT_TRUE(port);
    port->setFocus();
    QTest::keyClicks(port, QStringLiteral("1."));
    EXPECT_EQ(port->text(), QStringLiteral("1."));
    EXPECT_EQ(draft.configValue({ ConfigPathSegment::key(QStringLiteral("port")) }), AnyCodable(1.0));
    QTest::keyClicks(port, QStringLiteral("x"));
    EXPECT_EQ(draft.configValue({ ConfigPathSegment::key(QStringLiteral("port")) }), AnyCodable(1.0));
    EXPECT_EQ(view.nodesBuilt(), built);

    // A value written elsewhere reaches an editor without focus.
    name->clearFocus();
    draft.updateConfigValue({ ConfigPathSegment::key(QStringLiteral("name")) }, AnyCodable(QStringLiteral("z")));
    EXPECT_EQ(name->text(), QStringLiteral("z"));
    EXPECT_EQ(view.nodesBuilt(), built);

    // Add in a list rebuilds that list only.
    QPushButton *add = nullptr;
    for (QPushButton *button : view.findChildren<QPushButton *>()) {
        if (button->text() == QStringLiteral("Add") && !add)
            add = button;
    }
    ASSERT_TRUE(add);
    add->click();
    EXPECT_LT(view.nodesBuilt() - built, 4);
}

TEST(ConfigSchemaFormView, RenamingAnExtraEntryCommitsWhenEditingEnds)
{
    MemoryDraft draft;
    draft.draft[QStringLiteral("extra")] = AnyCodable::Object { { QStringLiteral("one"), QStringLiteral("1") } };
    ConfigSchemaFormView view(&draft);
    draft.changed = [&view] { view.sync(); };
    view.setSchema(formSchema(), {});
    view.show();
    QApplication::setActiveWindow(&view);
    QLineEdit *key = editorNamed(&view, QStringLiteral("Key"));
    ASSERT_TRUE(key);
    key->setFocus();
    key->selectAll();
    QTest::keyClicks(key, QStringLiteral("two"));
    EXPECT_TRUE(draft.configValue(
        { ConfigPathSegment::key(QStringLiteral("extra")), ConfigPathSegment::key(QStringLiteral("one")) }));
    QTest::keyClick(key, Qt::Key_Return);
    EXPECT_EQ(draft.configValue(
                  { ConfigPathSegment::key(QStringLiteral("extra")), ConfigPathSegment::key(QStringLiteral("two")) }),
        AnyCodable(QStringLiteral("1")));
    EXPECT_FALSE(draft.configValue(
        { ConfigPathSegment::key(QStringLiteral("extra")), ConfigPathSegment::key(QStringLiteral("one")) }));
}

// ---- the QR code ----

namespace {

QString pngDataUrl(const QSize &size)
{
    QImage image(size, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
}

} // namespace

TEST(WhatsAppQrImage, DecodesStrictlyAndWithinLimits)
{
    const QString good = pngDataUrl(QSize(37, 37));
    const QString payload = good.mid(good.indexOf(QLatin1Char(',')) + 1);
    EXPECT_TRUE(whatsappqr::imageFromDataUrl(good));
    EXPECT_TRUE(whatsappqr::imageFromDataUrl(devgateway::channels::qrPngDataUrl("seed")));
    const struct
    {
        const char *name;
        std::optional<QString> url;
    } refused[] = {
        { "absent", std::nullopt },
        { "no comma", QStringLiteral("data:image/png;base64") },
        { "no base64 head", QStringLiteral("data:image/png,") + payload },
        { "line break",
            QStringLiteral("data:image/png;base64,") + payload.left(20) + QStringLiteral("\n") + payload.mid(20) },
        { "not an image",
            QStringLiteral("data:image/png;base64,") + QString::fromLatin1(QByteArray("hello").toBase64()) },
        { "too long",
            QStringLiteral("data:image/png;base64,") + QString(whatsappqr::maxDataUrlLength, QLatin1Char('A')) },
        { "too many pixels", pngDataUrl(QSize(2001, 2001)) },
    };
    for (const auto &row : refused)
        EXPECT_FALSE(whatsappqr::imageFromDataUrl(row.url)) << row.name;
}
