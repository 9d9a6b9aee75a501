// The Config tab's sections without widgets: unwrapping, order, labels, selection repair and
// the form's node and path.

#include "Vantrel/ConfigPane/ConfigSectionsModel.h"
#include "VantrelProtocol/Json.h"

#include <gtest/gtest.h>

using namespace vantrel;
using namespace Qt::Literals::StringLiterals;

namespace {

protocol::AnyCodable::Object object(const char *json)
{
    const auto parsed = protocol::Json::parse(QByteArrayView(json));
    EXPECT_TRUE(parsed && parsed->isObject()) << json;
    return parsed && parsed->isObject() ? parsed->asObject() : protocol::AnyCodable::Object {};
}

ConfigSchemaNode node(const char *json)
{
    return ConfigSchemaNode(object(json));
}

ConfigUiHints hints(const char *json)
{
    return decodeUiHints(object(json));
}

ConfigPath path(std::initializer_list<const char *> keys)
{
    ConfigPath out;
    for (const char *key : keys)
        out.append(ConfigPathSegment::key(QString::fromUtf8(key)));
    return out;
}

QStringList keysOf(const QList<ConfigSection> &sections)
{
    QStringList keys;
    for (const ConfigSection &section : sections)
        keys.append(section.key);
    return keys;
}

} // namespace

TEST(ConfigSections, UnwrapsOnlyAUnionOfOneVariantAndNull)
{
    struct Case
    {
        const char *schema;
        const char *expected; // nullptr: the node itself
    };
    const Case cases[] = {
        { R"({"anyOf":[{"type":"string"},{"type":"null"}]})", R"({"type":"string"})" },
        { R"({"oneOf":[{"type":"null"},{"type":"object","properties":{}}]})", R"({"type":"object","properties":{}})" },
        // A variant of several types stays even with "null" among them.
        { R"({"anyOf":[{"type":["string","null"]},{"type":"null"}]})", R"({"type":["string","null"]})" },
        // A variant without a type stays.
        { R"({"anyOf":[{"const":"a"},{"type":"null"}]})", R"({"const":"a"})" },
        { R"({"anyOf":[{"type":"string"},{"type":"integer"},{"type":"null"}]})", nullptr },
        { R"({"anyOf":[{"type":"null"}]})", nullptr },
        { R"({"type":"string"})", nullptr },
        // "anyOf" empty: "oneOf" is used.
        { R"({"anyOf":[],"oneOf":[{"type":"boolean"},{"type":"null"}]})", R"({"type":"boolean"})" },
    };
    for (const Case &c : cases) {
        const ConfigSchemaNode input = node(c.schema);
        EXPECT_EQ(configsections::resolvedSchemaNode(input), c.expected ? node(c.expected) : input) << c.schema;
    }
}

TEST(ConfigSections, ReadableKeys)
{
    const std::pair<const char *, const char *> cases[] = {
        { "dm_policy", "Dm Policy" },
        { "allow-from", "Allow From" },
        { "gateway", "Gateway" },
        { "apiKEY", "Apikey" },
        { "x_y-z", "X Y Z" },
        { "", "" },
    };
    for (const auto &[key, expected] : cases)
        EXPECT_EQ(configsections::readableKey(QString::fromUtf8(key)), QString::fromUtf8(expected)) << key;
}

TEST(ConfigSections, OrderedByWeightThenCodePoints)
{
    const ConfigSchemaNode root = node(R"({"type":"object","properties":{
        "alpha":{"type":"object"}, "Zeta":{"type":"object"}, "beta":{"type":"object"},
        "last":{"type":"object"}, "first":{"type":"object"}, "notASection":"text"}})");
    const ConfigUiHints table = hints(R"({"last":{"order":99},"first":{"order":-1},"beta":{"order":0}})");
    // Zeta before alpha: upper case sorts first by code point.
    EXPECT_EQ(keysOf(configsections::resolveSections(root, table)),
        (QStringList { u"first"_s, u"Zeta"_s, u"alpha"_s, u"beta"_s, u"last"_s }));
    EXPECT_TRUE(configsections::resolveSections(std::nullopt, table).isEmpty());
    EXPECT_TRUE(configsections::resolveSections(node(R"({"type":"string"})"), table).isEmpty());
    // A nullable root is unwrapped first.
    EXPECT_EQ(keysOf(configsections::resolveSections(
                  node(R"({"anyOf":[{"type":"null"},{"type":"object","properties":{"a":{}}}]})"), {})),
        QStringList { u"a"_s });
}

TEST(ConfigSections, LabelsAndHelp)
{
    const ConfigSchemaNode root = node(R"({"type":"object","properties":{
        "hinted":{"title":"Title","description":"Described"},
        "titled":{"title":"The title","description":"From the schema"},
        "plain_key":{},
        "empty":{"title":"Not used"}}})");
    const ConfigUiHints table = hints(R"({"hinted":{"label":"From hint","help":"Hint help"},"empty":{"label":""}})");
    const QList<ConfigSection> sections = configsections::resolveSections(root, table);
    ASSERT_EQ(sections.size(), 4);
    std::map<QString, ConfigSection> byKey;
    for (const ConfigSection &s : sections)
        byKey[s.key] = s;
    EXPECT_EQ(byKey[u"hinted"_s].label, u"From hint"_s);
    EXPECT_EQ(byKey[u"hinted"_s].help, u"Hint help"_s);
    EXPECT_EQ(byKey[u"titled"_s].label, u"The title"_s);
    EXPECT_EQ(byKey[u"titled"_s].help, u"From the schema"_s);
    EXPECT_EQ(byKey[u"plain_key"_s].label, u"Plain Key"_s);
    EXPECT_FALSE(byKey[u"plain_key"_s].help);
    // An empty hint label is a label.
    EXPECT_EQ(byKey[u"empty"_s].label, QString());
}

TEST(ConfigSections, SubsectionsOfObjectSectionsOnly)
{
    const ConfigSchemaNode root = node(R"({"type":"object","properties":{
        "obj":{"type":"object","properties":{"b":{"type":"string"},"a":{"type":"object","title":"A!"}}},
        "nullable":{"anyOf":[{"type":"object","properties":{"x":{"type":"boolean"}}},{"type":"null"}]},
        "text":{"type":"string"},
        "untyped":{"properties":{"y":{}}}}})");
    const ConfigUiHints table = hints(R"({"obj.b":{"order":-5,"label":"Bee"}})");
    const auto sections = configsections::resolveSections(root, table);
    const auto section = [&](const QString &key) { return *ConfigSectionsModel::find(sections, key); };
    const auto subs = configsections::resolveSubsections(section(u"obj"_s), table);
    ASSERT_EQ(subs.size(), 2);
    EXPECT_EQ(subs[0].key, u"b"_s);
    EXPECT_EQ(subs[0].label, u"Bee"_s);
    EXPECT_EQ(subs[0].path, path({ "obj", "b" }));
    EXPECT_EQ(subs[1].label, u"A!"_s);
    EXPECT_EQ(subs[1].node, node(R"({"type":"object","title":"A!"})"));
    EXPECT_EQ(configsections::resolveSubsections(section(u"nullable"_s), table).size(), 1);
    EXPECT_TRUE(configsections::resolveSubsections(section(u"text"_s), table).isEmpty());
    EXPECT_TRUE(configsections::resolveSubsections(section(u"untyped"_s), table).isEmpty());
}

TEST(ConfigSections, SelectionRepairAndClicks)
{
    const ConfigSchemaNode first = node(R"({"type":"object","properties":{
        "a":{"type":"object","properties":{"a1":{"type":"string"},"a2":{"type":"string"}}},
        "b":{"type":"string"},
        "c":{"type":"object","properties":{"c1":{"type":"boolean"}}}}})");
    ConfigSectionsModel model;
    model.ensureSelection(std::nullopt, {});
    EXPECT_FALSE(model.activeSectionKey());
    model.ensureSelection(node(R"({"type":"object"})"), {});
    EXPECT_FALSE(model.activeSectionKey());

    // The first section and its first subsection, not "all".
    model.ensureSelection(first, {});
    EXPECT_EQ(model.activeSectionKey(), u"a"_s);
    EXPECT_EQ(model.activeSubsection(), SubsectionSelection::key(u"a1"_s));

    // "all" and a listed key survive a repair; an unknown key moves to the first.
    model.selectSubsection(SubsectionSelection::all());
    model.ensureSelection(first, {});
    EXPECT_EQ(model.activeSubsection(), SubsectionSelection::all());
    model.selectSubsection(SubsectionSelection::key(u"a2"_s));
    model.ensureSelection(first, {});
    EXPECT_EQ(model.activeSubsection(), SubsectionSelection::key(u"a2"_s));
    model.selectSubsection(SubsectionSelection::key(u"gone"_s));
    model.ensureSelection(first, {});
    EXPECT_EQ(model.activeSubsection(), SubsectionSelection::key(u"a1"_s));

    const auto sections = configsections::resolveSections(first, {});
    // A click on the selected section keeps its subsection.
    model.selectSubsection(SubsectionSelection::key(u"a2"_s));
    model.selectSection(sections[0], {});
    EXPECT_EQ(model.activeSubsection(), SubsectionSelection::key(u"a2"_s));
    // Another section starts on its first subsection, or none.
    model.selectSection(sections[1], {});
    EXPECT_EQ(model.activeSectionKey(), u"b"_s);
    EXPECT_FALSE(model.activeSubsection());
    model.selectSection(sections[2], {});
    EXPECT_EQ(model.activeSubsection(), SubsectionSelection::key(u"c1"_s));

    // The selected section vanished from a new schema: the first section is selected.
    model.ensureSelection(node(R"({"type":"object","properties":{"z":{"type":"object"},"y":{}}})"), {});
    EXPECT_EQ(model.activeSectionKey(), u"y"_s);
    EXPECT_FALSE(model.activeSubsection());
}

TEST(ConfigSections, FormTarget)
{
    const ConfigSchemaNode root = node(R"({"type":"object","properties":{
        "s":{"anyOf":[{"type":"object","properties":{"k":{"anyOf":[{"type":"string"},{"type":"null"}]}}},{"type":"null"}]}}})");
    const auto sections = configsections::resolveSections(root, {});
    ConfigSectionsModel model;
    model.ensureSelection(root, {});
    // A subsection: its node as found (still the union), at [section, subsection].
    ConfigFormTarget target = model.formTarget(sections[0], {});
    EXPECT_EQ(target.node, node(R"({"anyOf":[{"type":"string"},{"type":"null"}]})"));
    EXPECT_EQ(target.path, path({ "s", "k" }));
    // All, or a key no longer there: the whole section, unwrapped.
    const ConfigSchemaNode whole
        = node(R"({"type":"object","properties":{"k":{"anyOf":[{"type":"string"},{"type":"null"}]}}})");
    model.selectSubsection(SubsectionSelection::all());
    target = model.formTarget(sections[0], {});
    EXPECT_EQ(target.node, whole);
    EXPECT_EQ(target.path, path({ "s" }));
    model.selectSubsection(SubsectionSelection::key(u"gone"_s));
    EXPECT_EQ(model.formTarget(sections[0], {}).node, whole);
}
