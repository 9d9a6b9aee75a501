// The Config tab against the development gateway over loopback, widgets offscreen: the detail
// it shows, the widgets the form makes of each kind of schema (mounted as a section and as a
// subsection), the round trip of edits to "config.set", a refused save, and Nix mode.

#include "DevGatewayChannelsHandlers.h"
#include "Vantrel/Channels/ChannelsStore.h"
#include "Vantrel/ChannelsPane/Widgets/ConfigSchemaFormView.h"
#include "Vantrel/Config/ConfigStore.h"
#include "Vantrel/Config/VantrelPaths.h"
#include "Vantrel/ConfigPane/Widgets/ConfigSettings.h"
#include "Vantrel/State/AppState.h"
#include "Vantrel/Support/TextSupport.h"
#include "VantrelProtocol/Json.h"

#include "../StatusItem/DevGatewayFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace vantrel;
using namespace Qt::Literals::StringLiterals;
using protocol::AnyCodable;
using test::waitUntil;

namespace {

AnyCodable::Object parseObject(const QByteArray &json)
{
    const auto parsed = protocol::Json::parse(QByteArrayView(json));
    EXPECT_TRUE(parsed && parsed->isObject()) << json.toStdString();
    return parsed && parsed->isObject() ? parsed->asObject() : AnyCodable::Object {};
}

ConfigPath keys(const QString &dotted)
{
    ConfigPath path;
    for (const QString &piece : dotted.split(u'.')) {
        bool number = false;
        const qint64 index = piece.toLongLong(&number);
        path.append(number ? ConfigPathSegment::index(index) : ConfigPathSegment::key(piece));
    }
    return path;
}

class ConfigTab : public test::DevGatewayFixture
{
public:
    void SetUp() override
    {
        DevGatewayFixture::SetUp();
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
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        store.reset();
        DevGatewayFixture::TearDown();
    }

    ConfigSettings &showTab(ConfigSettings::Options options = {})
    {
        tab = std::make_unique<ConfigSettings>(store.get(), options);
        tab->resize(1000, 760);
        tab->show();
        return *tab;
    }
    void loaded()
    {
        ASSERT_TRUE(waitUntil([&] {
            return !store->configSchemaLoading() && store->configSchema() && store->configLoaded()
                && !store->isSavingConfig();
        }));
    }
    // The controls of the field at `dotted` in the shown form.
    template<typename W> W *control(const QString &dotted)
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const auto nodes = tab->form()->findChildren<QWidget *>(ConfigSchemaFormView::fieldObjectName(keys(dotted)));
        for (QWidget *node : nodes) {
            // A node the form replaced is hidden explicitly until it is deleted; a new one may
            // not be shown yet (its layout shows it on the next turn).
            if (node->testAttribute(Qt::WA_WState_ExplicitShowHide) && node->isHidden())
                continue;
            if (W *w = node->findChild<W *>())
                return w;
        }
        ADD_FAILURE() << "no control at " << dotted.toStdString();
        return nullptr;
    }
    std::optional<AnyCodable> draftAt(const QString &dotted) const { return store->configValue(keys(dotted)); }

    std::unique_ptr<ConfigStore> configStore;
    std::unique_ptr<AppState> appState;
    std::unique_ptr<ChannelsStore> store;
    std::unique_ptr<ConfigSettings> tab;
};

// The whole text entered at once, as a paste does: one edit, one draft write.
void typeInto(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    edit->setText(text);
    Q_EMIT edit->textEdited(text);
}

} // namespace

TEST_F(ConfigTab, LoadsOnFirstShowAndSelectsTheFirstSection)
{
    devgateway::channels::seedConfig(gateway->state());
    ConfigSettings &pane = showTab();
    loaded();
    EXPECT_EQ(requestsOf(u"config.schema"_s), 1);
    EXPECT_EQ(pane.sidebarLabels(),
        (QStringList { u"Gateway"_s, u"Agents"_s, u"Channels"_s, u"Models"_s, u"Appearance"_s, u"Plugins"_s }));
    EXPECT_EQ(pane.detail(), ConfigSettings::Detail::section);
    EXPECT_EQ(pane.selection().activeSectionKey(), u"gateway"_s);
    // Members by hint order then key: bind, mode, port, auth, remote (all weight 0, by key).
    EXPECT_EQ(pane.subsectionTitles(),
        (QStringList { u"All"_s, u"Authentication"_s, u"Bind address"_s, u"Mode"_s, u"Port"_s, u"Remote gateway"_s }));
    // The gateway names no file on disk here: the local gateway's file is shown, as it is.
    EXPECT_EQ(pane.headerText(),
        u"Edit %1 using the schema-driven form."_s.arg(
            PathDisplaySupport::abbreviatingHome(VantrelPaths::configURL())));
    EXPECT_FALSE(pane.headerText().contains(u"~/.vantrel"_s)) << "the tests' file lives elsewhere";
    EXPECT_FALSE(pane.saveButton()->isEnabled());
    EXPECT_TRUE(pane.reloadButton()->isEnabled());
    EXPECT_FALSE(pane.unsavedLabel()->isVisibleTo(&pane));

    // Showing again loads nothing more.
    pane.hide();
    pane.show();
    loaded();
    EXPECT_EQ(requestsOf(u"config.schema"_s), 1);

    // Switching sections and subsections keeps the draft.
    pane.selectSection(u"agents"_s);
    store->updateConfigValue(keys(u"agents.defaults.model"_s), AnyCodable(u"kept"_s));
    pane.selectSection(u"ui"_s);
    pane.selectSubsection(SubsectionSelection::all());
    pane.selectSection(u"agents"_s);
    EXPECT_EQ(control<QLineEdit>(u"agents.defaults.model"_s)->text(), u"kept"_s);
    EXPECT_TRUE(pane.unsavedLabel()->isVisibleTo(&pane));
}

TEST_F(ConfigTab, TheHeaderNamesTheFileTheGatewayReads)
{
    devgateway::channels::seedConfig(gateway->state());
    gateway->state().configPath = u"/srv/vantrel/gateway.json"_s;
    ConfigSettings &pane = showTab();
    loaded();
    EXPECT_EQ(pane.headerText(), u"Edit /srv/vantrel/gateway.json using the schema-driven form."_s);
}

TEST_F(ConfigTab, APreviewNeverLoads)
{
    ConfigSettings &pane = showTab({ false, true });
    QCoreApplication::processEvents();
    EXPECT_EQ(requestsOf(u"config.schema"_s), 0);
    EXPECT_EQ(pane.detail(), ConfigSettings::Detail::unavailable);
    EXPECT_EQ(pane.sidebarLabels(), QStringList {});
}

TEST_F(ConfigTab, NoSchemaAndNoSections)
{
    devgateway::channels::setConfigSchemaOverride(
        gateway->state(), parseObject(R"({"type":"object","properties":{"x":"not a schema"}})"), std::nullopt);
    ConfigSettings &pane = showTab();
    loaded();
    EXPECT_EQ(pane.detail(), ConfigSettings::Detail::empty);
    EXPECT_TRUE(pane.sidebarLabels().isEmpty());

    // The gateway gone: no schema, so "Schema unavailable.".
    tab.reset();
    store = std::make_unique<ChannelsStore>(
        ChannelsStore::Dependencies { connection.get(), configStore.get(), appState.get() }, false);
    gateway.reset();
    ConfigSettings &again = showTab();
    ASSERT_TRUE(waitUntil([&] { return store->configStatus().has_value() && !store->configSchemaLoading(); }));
    EXPECT_EQ(again.detail(), ConfigSettings::Detail::unavailable);
    // The mended fault: an edit after a failed load can never be saved as the configuration.
    store->updateConfigValue(keys(u"x"_s), AnyCodable(true));
    EXPECT_TRUE(store->configDirty());
    EXPECT_FALSE(again.saveButton()->isEnabled());
}

TEST_F(ConfigTab, NixModeIsReadOnly)
{
    devgateway::channels::seedConfig(gateway->state());
    ConfigSettings &pane = showTab({ true, false });
    loaded();
    EXPECT_EQ(pane.headerText(), u"This tab is read-only in Nix mode. Edit config via Nix and rebuild."_s);
    EXPECT_FALSE(pane.formContainer()->isEnabled());
    store->updateConfigValue(keys(u"gateway.port"_s), AnyCodable(qint64(1)));
    EXPECT_FALSE(pane.saveButton()->isEnabled());
    EXPECT_FALSE(pane.unsavedLabel()->isVisibleTo(&pane));
    // The form's controls follow their container.
    pane.selectSubsection(SubsectionSelection::key(u"port"_s));
    QLineEdit *port = control<QLineEdit>(u"gateway.port"_s);
    ASSERT_TRUE(port);
    EXPECT_FALSE(port->isEnabled());
}

// Each kind of schema node, mounted as a section [f] and as the subsection [s, f].
TEST_F(ConfigTab, FormWidgetsOfEachKind)
{
    struct Case
    {
        const char *name;
        QByteArray schema;
        QByteArray initial; // the value at f before the edit ("" for none)
        std::function<void(ConfigTab &, const QString &)> edit;
        // The value at f afterwards (nullopt: removed), checked with its kind.
        std::optional<AnyCodable> expected;
    };
    const auto lineEdit = [](const QString &text, QLineEdit::EchoMode echo = QLineEdit::Normal) {
        return [text, echo](ConfigTab &t, const QString &at) {
            QLineEdit *edit = t.control<QLineEdit>(at);
            ASSERT_TRUE(edit);
            EXPECT_EQ(edit->echoMode(), echo);
            typeInto(edit, text);
        };
    };
    const auto pick = [](int index, const QString &shown) {
        return [index, shown](ConfigTab &t, const QString &at) {
            QComboBox *combo = t.control<QComboBox>(at);
            ASSERT_TRUE(combo);
            EXPECT_EQ(combo->itemText(0), u"Select\u2026"_s);
            EXPECT_EQ(combo->itemText(index), shown);
            combo->setCurrentIndex(index);
            Q_EMIT combo->activated(index);
        };
    };
    const auto clickButton = [](const QString &title, int nth = 0) {
        return [title, nth](ConfigTab &t, const QString &at) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QWidget *node = t.tab->form()->findChild<QWidget *>(ConfigSchemaFormView::fieldObjectName(keys(at)));
            ASSERT_TRUE(node);
            int seen = 0;
            for (QPushButton *button : node->findChildren<QPushButton *>()) {
                if (button->text() == title && seen++ == nth) {
                    button->click();
                    return;
                }
            }
            ADD_FAILURE() << "no button " << title.toStdString();
        };
    };
    using A = AnyCodable;
    const QList<Case> cases = {
        { "text", R"({"type":"string"})", R"("old")", lineEdit(u"  hello  "_s), A(u"hello"_s) },
        { "blank text removes", R"({"type":"string"})", R"("old")", lineEdit(QString()), std::nullopt },
        { "masked secret", R"({"type":"string"})", "", lineEdit(u"s3cret"_s, QLineEdit::Password), A(u"s3cret"_s) },
        { "enum", R"({"type":"string","enum":["a","b"]})", "", pick(2, u"b"_s), A(u"b"_s) },
        { "enum Select removes", R"({"type":"string","enum":["a","b"]})", R"("a")", pick(0, u"Select\u2026"_s),
            std::nullopt },
        { "consts keep their kind", R"({"anyOf":[{"const":1},{"enum":["two"]},{"type":"null"}]})", "", pick(1, u"1"_s),
            A(qint64(1)) },
        { "nullable string", R"({"anyOf":[{"type":"string"},{"type":"null"}]})", "", lineEdit(u"x"_s), A(u"x"_s) },
        { "boolean", R"({"type":"boolean","description":"<b>help</b>"})", "",
            [](ConfigTab &t, const QString &at) {
                QCheckBox *box = t.control<QCheckBox>(at);
                ASSERT_TRUE(box);
                EXPECT_EQ(box->text(), u"Enabled"_s);
                EXPECT_TRUE(box->toolTip().contains(u"&lt;b&gt;help&lt;/b&gt;"_s));
                box->click();
            },
            A(true) },
        { "integer truncates", R"({"type":"integer"})", "", lineEdit(u"-12.9"_s), A(qint64(-12)) },
        { "integer refuses out of range", R"({"type":"integer"})", "5", lineEdit(u"1e300"_s), A(qint64(5)) },
        { "unparsable writes nothing", R"({"type":"number"})", "5", lineEdit(u"abc"_s), A(qint64(5)) },
        { "number", R"({"type":"number"})", "", lineEdit(u"2.5"_s), A(2.5) },
        { "map entry added", R"({"type":"object","additionalProperties":{"type":"string"}})", R"({"k":"v"})",
            clickButton(u"Add"_s), A(parseObject(R"({"k":"v","new-1":""})")) },
        { "map entry removed", R"({"type":"object","additionalProperties":{"type":"string"}})", R"({"k":"v"})",
            clickButton(u"Remove"_s), A(AnyCodable::Object {}) },
        { "list element added", R"({"type":"array","items":{"type":"integer"}})", "[1]", clickButton(u"Add"_s),
            A(AnyCodable::Array { A(qint64(1)), A(qint64(0)) }) },
        { "list element removed", R"({"type":"array","items":{"type":"string"}})", R"(["a","b"])",
            clickButton(u"Remove"_s, 1), A(AnyCodable::Array { A(u"a"_s) }) },
        { "plain list adds empty text", R"({"type":"array"})", R"([{"x":1}])", clickButton(u"Add"_s),
            A(AnyCodable::Array { A(parseObject(R"({"x":1})")), A(QString()) }) },
    };
    for (const bool asSubsection : { false, true }) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (asSubsection ? " (subsection)" : " (section)"));
            // A secret-looking name masks the field.
            const QByteArray field = QByteArray(c.name) == "masked secret" ? "apiToken" : "f";
            const QByteArray schema = asSubsection
                ? R"({"type":"object","properties":{"s":{"type":"object","properties":{")" + field + R"(":)" + c.schema
                    + "}}}}"
                : R"({"type":"object","properties":{")" + field + R"(":)" + c.schema + "}}";
            devgateway::channels::setConfigSchemaOverride(gateway->state(), parseObject(schema), AnyCodable::Object {});
            const QByteArray value
                = c.initial.isEmpty() ? QByteArray("{}") : R"({")" + field + R"(":)" + c.initial + "}";
            gateway->state().config = asSubsection ? parseObject(R"({"s":)" + value + "}") : parseObject(value);
            tab.reset();
            store = std::make_unique<ChannelsStore>(
                ChannelsStore::Dependencies { connection.get(), configStore.get(), appState.get() }, false);
            ConfigSettings &pane = showTab();
            loaded();
            const QString at = QString::fromLatin1(asSubsection ? "s." + field : field);
            EXPECT_EQ(pane.detail(), ConfigSettings::Detail::section);
            EXPECT_EQ(pane.subsectionTitles().isEmpty(), !asSubsection);
            const int built = pane.form()->nodesBuilt();
            c.edit(*this, at);
            EXPECT_EQ(draftAt(at), c.expected);
            if (c.expected && draftAt(at)) {
                EXPECT_EQ(draftAt(at)->isInteger(), c.expected->isInteger());
            }
            // A value edit never rebuilds the form.
            const QByteArray kind(c.name);
            if (kind == "text" || kind == "blank text removes" || kind.startsWith("integer")) {
                EXPECT_EQ(pane.form()->nodesBuilt(), built);
            }
        }
    }
}

TEST_F(ConfigTab, KindsWithoutEditsShowTheirGroupsAndLabels)
{
    const AnyCodable::Object schema = parseObject(R"({"type":"object","properties":{
        "obj":{"type":"object","title":"<i>Group</i>","properties":{
            "z":{"type":"string"},"a":{"type":"string"},"first":{"type":"string"}}},
        "odd":{"type":"null"},
        "none":{}}})");
    devgateway::channels::setConfigSchemaOverride(
        gateway->state(), schema, parseObject(R"({"obj.first":{"order":-1,"label":"First"}})"));
    ConfigSettings &pane = showTab();
    loaded();
    pane.selectSection(u"obj"_s);
    pane.selectSubsection(SubsectionSelection::all());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QWidget *group = pane.form()->findChild<QWidget *>(ConfigSchemaFormView::fieldObjectName(keys(u"obj"_s)));
    ASSERT_TRUE(group);
    // Members by hint order, then key.
    QStringList order;
    for (QWidget *child : group->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (child->objectName().startsWith(u"field:"_s))
            order.append(child->objectName());
    }
    EXPECT_EQ(order, (QStringList { u"field:obj.first"_s, u"field:obj.a"_s, u"field:obj.z"_s }));
    // Gateway texts are plain text.
    bool sawTitle = false;
    for (QLabel *label : group->findChildren<QLabel *>()) {
        if (label->text() == u"<i>Group</i>"_s) {
            sawTitle = true;
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        }
    }
    EXPECT_TRUE(sawTitle);
    for (const QString &key : { u"odd"_s, u"none"_s }) {
        pane.selectSection(key);
        // New nodes are shown by their layout on the next turn.
        QCoreApplication::processEvents();
        bool unsupported = false;
        for (QLabel *label : pane.form()->findChildren<QLabel *>())
            unsupported = unsupported || (label->isVisibleTo(&pane) && label->text() == u"Unsupported field type."_s);
        EXPECT_TRUE(unsupported) << key.toStdString();
    }
}

TEST_F(ConfigTab, EditsRoundTripThroughSave)
{
    devgateway::channels::seedConfig(gateway->state());
    ConfigSettings &pane = showTab();
    loaded();
    const QString baseHash = store->configDraftBaseHash().value_or(QString());
    ASSERT_FALSE(baseHash.isEmpty());

    pane.selectSection(u"agents"_s);
    pane.selectSubsection(SubsectionSelection::key(u"defaults"_s));
    typeInto(control<QLineEdit>(u"agents.defaults.model"_s), u"devprovider/dev-sonnet-2"_s);
    EXPECT_EQ(draftAt(u"agents.defaults.model"_s), AnyCodable(u"devprovider/dev-sonnet-2"_s));
    EXPECT_TRUE(pane.saveButton()->isEnabled());
    EXPECT_TRUE(pane.unsavedLabel()->isVisibleTo(&pane));
    typeInto(control<QLineEdit>(u"agents.defaults.timeoutSeconds"_s), u"90"_s);
    EXPECT_EQ(draftAt(u"agents.defaults.timeoutSeconds"_s), AnyCodable(qint64(90)));
    QComboBox *thinking = control<QComboBox>(u"agents.defaults.thinking"_s);
    thinking->setCurrentIndex(5);
    Q_EMIT thinking->activated(5);
    EXPECT_EQ(draftAt(u"agents.defaults.thinking"_s), AnyCodable(u"high"_s));

    pane.selectSection(u"channels"_s);
    pane.selectSubsection(SubsectionSelection::key(u"telegram"_s));
    QLineEdit *token = control<QLineEdit>(u"channels.telegram.botToken"_s);
    EXPECT_EQ(token->echoMode(), QLineEdit::Password);
    typeInto(token, u"7012345678:new-token"_s);
    EXPECT_EQ(draftAt(u"channels.telegram.botToken"_s), AnyCodable(u"7012345678:new-token"_s));
    control<QCheckBox>(u"channels.telegram.enabled"_s)->click();
    EXPECT_EQ(draftAt(u"channels.telegram.enabled"_s), AnyCodable(false));

    // A map entry added and renamed.
    pane.selectSubsection(SubsectionSelection::key(u"discord"_s));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QWidget *guilds
        = pane.form()->findChild<QWidget *>(ConfigSchemaFormView::fieldObjectName(keys(u"channels.discord.guilds"_s)));
    ASSERT_TRUE(guilds);
    QPushButton *add = nullptr;
    for (QPushButton *button : guilds->findChildren<QPushButton *>()) {
        if (button->text() == u"Add"_s && button->parentWidget() == guilds)
            add = button;
    }
    ASSERT_TRUE(add);
    add->click();
    ASSERT_TRUE(draftAt(u"channels.discord.guilds.new-1"_s));
    EXPECT_TRUE(draftAt(u"channels.discord.guilds.new-1"_s)->isObject());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    guilds
        = pane.form()->findChild<QWidget *>(ConfigSchemaFormView::fieldObjectName(keys(u"channels.discord.guilds"_s)));
    QLineEdit *keyField = nullptr;
    for (QLineEdit *edit : guilds->findChildren<QLineEdit *>()) {
        if (edit->text() == u"new-1"_s)
            keyField = edit;
    }
    ASSERT_TRUE(keyField);
    keyField->setText(u"team-555"_s);
    Q_EMIT keyField->editingFinished();
    EXPECT_FALSE(draftAt(u"channels.discord.guilds.new-1"_s));
    EXPECT_TRUE(draftAt(u"channels.discord.guilds.team-555"_s));

    // A list element added, then removed.
    pane.selectSubsection(SubsectionSelection::key(u"whatsapp"_s));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QWidget *allow = pane.form()->findChild<QWidget *>(
        ConfigSchemaFormView::fieldObjectName(keys(u"channels.whatsapp.allowFrom"_s)));
    ASSERT_TRUE(allow);
    for (QPushButton *button : allow->findChildren<QPushButton *>()) {
        if (button->text() == u"Add"_s)
            button->click();
    }
    EXPECT_EQ(draftAt(u"channels.whatsapp.allowFrom"_s),
        AnyCodable(AnyCodable::Array { AnyCodable(u"+15555550123"_s), AnyCodable(QString()) }));
    typeInto(control<QLineEdit>(u"channels.whatsapp.allowFrom.1"_s), u"+15555550999"_s);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    allow = pane.form()->findChild<QWidget *>(
        ConfigSchemaFormView::fieldObjectName(keys(u"channels.whatsapp.allowFrom"_s)));
    allow->findChildren<QPushButton *>().constFirst()->click();
    EXPECT_EQ(
        draftAt(u"channels.whatsapp.allowFrom"_s), AnyCodable(AnyCodable::Array { AnyCodable(u"+15555550999"_s) }));

    const AnyCodable::Object draft = store->configDraft();
    pane.saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return requestsOf(u"config.set"_s) == 1; }));
    ASSERT_TRUE(waitUntil([&] { return !store->isSavingConfig() && !store->configDirty(); }));
    const AnyCodable params = lastParams(u"config.set"_s);
    const AnyCodable *raw = params.find(u"raw"_s);
    ASSERT_TRUE(raw && raw->isString());
    EXPECT_EQ(protocol::Json::parse(QByteArrayView(raw->asString().toUtf8())), AnyCodable(draft));
    EXPECT_EQ(*params.find(u"baseHash"_s), AnyCodable(baseHash));
    EXPECT_EQ(AnyCodable(gateway->state().config), AnyCodable(draft));
    ASSERT_TRUE(waitUntil([&] { return store->configLoaded() && !pane.unsavedLabel()->isVisibleTo(&pane); }));
    EXPECT_FALSE(pane.saveButton()->isEnabled());
}

TEST_F(ConfigTab, ASaveAgainstAChangedConfigurationIsRefused)
{
    devgateway::channels::seedConfig(gateway->state());
    ConfigSettings &pane = showTab();
    loaded();
    pane.selectSection(u"ui"_s);
    typeInto(control<QLineEdit>(u"ui.hotkey"_s), u"Ctrl+Shift+V"_s);
    // Someone else changes the gateway's configuration.
    gateway->state().config[u"ui"_s] = AnyCodable(parseObject(R"({"seamColor":"#00FF00"})"));
    pane.saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return requestsOf(u"config.set"_s) == 1 && !store->isSavingConfig(); }));
    EXPECT_TRUE(pane.statusLabel()->isVisibleTo(&pane));
    EXPECT_EQ(pane.statusLabel()->text(), store->configStatus().value_or(u"none"_s));
    EXPECT_FALSE(pane.statusLabel()->text().isEmpty());
    EXPECT_EQ(draftAt(u"ui.hotkey"_s), AnyCodable(u"Ctrl+Shift+V"_s));
    EXPECT_TRUE(store->configDirty());
    EXPECT_TRUE(pane.unsavedLabel()->isVisibleTo(&pane));
    EXPECT_EQ(gateway->state().config[u"ui"_s], AnyCodable(parseObject(R"({"seamColor":"#00FF00"})")));
}
