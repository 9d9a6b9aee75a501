// The configuration form's field descriptors and links, on a plain in-memory draft.

#include "Vantrel/Channels/ConfigDraftValues.h"
#include "Vantrel/ChannelsPane/ConfigFormModel.h"
#include "VantrelProtocol/Json.h"

#include <gtest/gtest.h>

using namespace vantrel;
using protocol::AnyCodable;
using Kind = ConfigFormField::Kind;

namespace {

AnyCodable json(const char *text)
{
    const auto value = protocol::Json::parse(QByteArrayView(text));
    EXPECT_TRUE(value) << text;
    return value.value_or(AnyCodable());
}

ConfigSchemaNode schema(const char *text)
{
    return ConfigSchemaNode(json(text).asObject());
}

ConfigPathSegment k(const char *name)
{
    return ConfigPathSegment::key(QString::fromUtf8(name));
}

// The draft as the store keeps it, with the same path rules (configdraft), without the gateway.
class ConfigFormModelMemoryDraft final : public ConfigDraftAccess
{
public:
    std::optional<AnyCodable> configValue(const ConfigPath &path) const override
    {
        return configdraft::valueAtPath(AnyCodable(draft), path);
    }
    void updateConfigValue(const ConfigPath &path, const std::optional<AnyCodable> &value) override
    {
        ++writes;
        if (const auto written = configdraft::writtenValue(AnyCodable(draft), path, value);
            written && written->isObject())
            draft = written->asObject();
    }
    const ConfigUiHints &configUiHints() const override { return hints; }

    AnyCodable::Object draft;
    ConfigUiHints hints;
    int writes = 0;
};

} // namespace

TEST(ConfigFormModel, NullableTextIsATextFieldAndClearingRemovesIt)
{
    ConfigFormModelMemoryDraft draft;
    const auto field = configform::buildField(
        schema(R"({"anyOf":[{"type":"string"},{"type":"null"}],"title":"T"})"), { k("a") }, draft);
    EXPECT_EQ(field.kind, Kind::text);
    configform::setString(draft, field, QStringLiteral("  hi there  "));
    EXPECT_EQ(draft.configValue({ k("a") })->asString(), QStringLiteral("hi there"));
    configform::setString(draft, field, QStringLiteral("   "));
    EXPECT_FALSE(draft.configValue({ k("a") }));
}

TEST(ConfigFormModel, LiteralUnionIsAPickerAndSelectRemoves)
{
    ConfigFormModelMemoryDraft draft;
    const auto field = configform::buildField(schema(R"({"anyOf":[{"const":"a"},{"const":"b"}]})"), { k("p") }, draft);
    ASSERT_EQ(field.kind, Kind::picker);
    EXPECT_EQ(configform::enumIndex(draft, field), -1);
    configform::setEnumIndex(draft, field, 1);
    EXPECT_EQ(draft.configValue({ k("p") })->asString(), QStringLiteral("b"));
    EXPECT_EQ(configform::enumIndex(draft, field), 1);
    configform::setEnumIndex(draft, field, -1);
    EXPECT_FALSE(draft.configValue({ k("p") }));
}

TEST(ConfigFormModel, UnionsAndTypelessNodes)
{
    ConfigFormModelMemoryDraft draft;
    EXPECT_EQ(configform::buildField(schema(R"({"anyOf":[{"const":"a"},{"type":"string"}]})"), {}, draft).kind,
        Kind::unsupported);
    EXPECT_EQ(
        configform::buildField(schema(R"({"properties":{"a":{"type":"string"}}})"), {}, draft).kind, Kind::unsupported);
    EXPECT_EQ(configform::buildField(schema(R"({"type":"null"})"), {}, draft).kind, Kind::unsupported);
    // oneOf only when anyOf is empty.
    EXPECT_EQ(
        configform::buildField(schema(R"({"anyOf":[],"oneOf":[{"type":"boolean"},{"type":"null"}]})"), {}, draft).kind,
        Kind::toggle);
}

TEST(ConfigFormModel, PropertiesFollowHintOrderThenKey)
{
    ConfigFormModelMemoryDraft draft;
    draft.hints[QStringLiteral("o.b")].order = 1;
    draft.hints[QStringLiteral("o.c")].order = -1;
    const auto field = configform::buildField(schema(R"({"type":"object","properties":{"a":{"type":"string"},
        "b":{"type":"string"},"c":{"type":"string"}}})"),
        { k("o") }, draft);
    ASSERT_EQ(field.children.size(), 3);
    EXPECT_EQ(field.children[0].path.last().keyName(), QStringLiteral("c"));
    EXPECT_EQ(field.children[1].path.last().keyName(), QStringLiteral("a"));
    EXPECT_EQ(field.children[2].path.last().keyName(), QStringLiteral("b"));
}

TEST(ConfigFormModel, ExtraEntriesAddRenameRemove)
{
    ConfigFormModelMemoryDraft draft;
    const auto node = schema(R"({"type":"object","properties":{"fixed":{"type":"string"}},
        "additionalProperties":{"type":"object","properties":{"x":{"type":"boolean"}}}})");
    const ConfigPath path { k("m") };
    auto field = configform::buildField(node, path, draft);
    EXPECT_TRUE(field.hasExtraEntries);
    EXPECT_TRUE(field.extraEntries.isEmpty());
    configform::addExtraEntry(draft, field);
    field = configform::buildField(node, path, draft);
    configform::addExtraEntry(draft, field);
    field = configform::buildField(node, path, draft);
    ASSERT_EQ(field.extraEntries.size(), 2);
    EXPECT_EQ(field.extraEntries[0].key, QStringLiteral("new-1"));
    EXPECT_EQ(field.extraEntries[1].key, QStringLiteral("new-2"));
    EXPECT_TRUE(draft.configValue({ k("m"), k("new-1") })->isObject());

    EXPECT_FALSE(configform::renameExtraEntry(draft, field, QStringLiteral("new-1"), QStringLiteral("  ")));
    EXPECT_FALSE(configform::renameExtraEntry(draft, field, QStringLiteral("new-1"), QStringLiteral("new-2")));
    EXPECT_TRUE(configform::renameExtraEntry(draft, field, QStringLiteral("new-1"), QStringLiteral(" home ")));
    field = configform::buildField(node, path, draft);
    configform::addExtraEntry(draft, field);
    field = configform::buildField(node, path, draft);
    QStringList keys;
    for (const auto &entry : field.extraEntries)
        keys << entry.key;
    EXPECT_EQ(keys, (QStringList { QStringLiteral("home"), QStringLiteral("new-1"), QStringLiteral("new-2") }));
    configform::removeExtraEntry(draft, field, QStringLiteral("home"));
    EXPECT_FALSE(draft.configValue({ k("m"), k("home") }));

    EXPECT_FALSE(configform::buildField(schema(R"({"type":"object","additionalProperties":false})"), path, draft)
                     .hasExtraEntries);
}

TEST(ConfigFormModel, ListsWithAndWithoutItems)
{
    ConfigFormModelMemoryDraft draft;
    draft.hints[QStringLiteral("l")].label = QStringLiteral("Allowed");
    const auto node = schema(R"({"type":"array","items":{"type":"string"}})");
    draft.updateConfigValue({ k("l") }, json(R"(["a","b"])"));
    auto field = configform::buildField(node, { k("l") }, draft);
    ASSERT_EQ(field.children.size(), 2);
    EXPECT_EQ(field.children[1].path, (ConfigPath { k("l"), ConfigPathSegment::index(1) }));
    EXPECT_EQ(field.children[1].label, QStringLiteral("Allowed"));
    configform::removeListElement(draft, field, 0);
    field = configform::buildField(node, { k("l") }, draft);
    configform::addListElement(draft, field);
    EXPECT_EQ(*draft.configValue({ k("l") }), json(R"(["b",""])"));

    // A text where a list belongs shows no rows; Add makes a one-element list.
    draft.updateConfigValue({ k("t") }, AnyCodable(QStringLiteral("x")));
    const auto plain = configform::buildField(schema(R"({"type":"array"})"), { k("t") }, draft);
    EXPECT_TRUE(plain.plainElements.isEmpty());
    configform::addListElement(draft, plain);
    EXPECT_EQ(*draft.configValue({ k("t") }), json(R"([""])"));
    draft.updateConfigValue({ k("u") }, json(R"([1, true])"));
    EXPECT_EQ(configform::buildField(schema(R"({"type":"array"})"), { k("u") }, draft).plainElements,
        (QStringList { QStringLiteral("1"), QStringLiteral("true") }));
}

TEST(ConfigFormModel, NumberEntries)
{
    struct Row
    {
        const char *text;
        bool integer;
        std::optional<const char *> stored; // JSON of what is stored; nullopt: nothing written
    };
    const Row rows[] = {
        { "3.7", true, "3" },
        { "-3.7", true, "-3" },
        { "1e3", true, "1000" },
        { "2", false, "2.0" },
        { "+5", false, "5.0" },
        { "1.", false, "1.0" },
        { "12abc", true, std::nullopt },
        { "inf", false, std::nullopt },
        { "nan", false, std::nullopt },
        { "-infinity", false, std::nullopt },
        { "1e400", false, std::nullopt },
        { "0x10", true, std::nullopt },
        { "1,5", false, std::nullopt },
        { "1e19", true, std::nullopt },
        { "-9.3e18", true, std::nullopt },
        { "9e18", true, "9000000000000000000" },
    };
    for (const Row &row : rows) {
        ConfigFormModelMemoryDraft draft;
        draft.updateConfigValue({ k("n") }, AnyCodable(qint64(7)));
        const auto field = configform::buildField(
            schema(row.integer ? R"({"type":"integer"})" : R"({"type":"number"})"), { k("n") }, draft);
        const bool accepted = configform::setNumber(draft, field, QString::fromLatin1(row.text));
        EXPECT_EQ(accepted, row.stored.has_value()) << row.text;
        const AnyCodable expected = row.stored ? json(*row.stored) : AnyCodable(qint64(7));
        EXPECT_EQ(*draft.configValue({ k("n") }), expected) << row.text;
        if (row.stored) {
            EXPECT_EQ(draft.configValue({ k("n") })->isDouble(), !row.integer) << row.text;
        }
    }
    ConfigFormModelMemoryDraft draft;
    draft.updateConfigValue({ k("n") }, AnyCodable(qint64(7)));
    const auto field = configform::buildField(schema(R"({"type":"integer","default":5})"), { k("n") }, draft);
    configform::setNumber(draft, field, QStringLiteral("  "));
    EXPECT_FALSE(draft.configValue({ k("n") }));
    EXPECT_EQ(configform::numberText(draft, field), QStringLiteral("5"));
    const auto floating = configform::buildField(schema(R"({"type":"number","default":5})"), { k("n") }, draft);
    EXPECT_EQ(configform::numberText(draft, floating), QStringLiteral("5.0"));
}

TEST(ConfigFormModel, MaskingFollowsTheHintThenTheName)
{
    ConfigFormModelMemoryDraft draft;
    const auto text = schema(R"({"type":"string"})");
    EXPECT_TRUE(configform::buildField(text, { k("botToken") }, draft).masked);
    EXPECT_FALSE(configform::buildField(text, { k("name") }, draft).masked);
    draft.hints[QStringLiteral("botToken")].sensitive = false;
    draft.hints[QStringLiteral("name")].sensitive = true;
    EXPECT_FALSE(configform::buildField(text, { k("botToken") }, draft).masked);
    EXPECT_TRUE(configform::buildField(text, { k("name") }, draft).masked);
    // An enum is a picker, never masked.
    const auto picker = configform::buildField(schema(R"({"type":"string","enum":["a"]})"), { k("apiKey") }, draft);
    EXPECT_EQ(picker.kind, Kind::picker);
    EXPECT_FALSE(picker.masked);
}

TEST(ConfigFormModel, DefaultsAreShownNotWritten)
{
    ConfigFormModelMemoryDraft draft;
    const auto toggle = configform::buildField(schema(R"({"type":"boolean"})"), { k("b") }, draft);
    EXPECT_FALSE(configform::boolValue(draft, toggle));
    const auto text = configform::buildField(schema(R"({"type":"string","default":"d"})"), { k("s") }, draft);
    EXPECT_EQ(configform::stringValue(draft, text), QStringLiteral("d"));
    const auto picker
        = configform::buildField(schema(R"({"type":"string","enum":["x","y"],"default":"y"})"), { k("e") }, draft);
    EXPECT_EQ(configform::enumIndex(draft, picker), 1);
    EXPECT_EQ(draft.writes, 0);
    // Options match by their plain text: a stored text "1" selects the number 1, and picking
    // stores the number.
    draft.updateConfigValue({ k("e") }, AnyCodable(QStringLiteral("1")));
    const auto numbers = configform::buildField(schema(R"({"type":"string","enum":[0,1]})"), { k("e") }, draft);
    EXPECT_EQ(configform::enumIndex(draft, numbers), 1);
    configform::setEnumIndex(draft, numbers, 1);
    EXPECT_TRUE(draft.configValue({ k("e") })->isInteger());
}

TEST(ConfigFormModel, ShapeIgnoresValues)
{
    ConfigFormModelMemoryDraft draft;
    const auto node = schema(R"({"type":"object","properties":{"s":{"type":"string"},"l":{"type":"array",
        "items":{"type":"string"}}}})");
    const auto before = configform::buildField(node, {}, draft);
    draft.updateConfigValue({ k("s") }, AnyCodable(QStringLiteral("x")));
    EXPECT_TRUE(configform::buildField(node, {}, draft).sameShape(before));
    draft.updateConfigValue({ k("l") }, json(R"(["a"])"));
    EXPECT_FALSE(configform::buildField(node, {}, draft).sameShape(before));
}
