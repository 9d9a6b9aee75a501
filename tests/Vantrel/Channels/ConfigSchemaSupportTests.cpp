// The configuration schema model, UI hints and path keys.

#include "Vantrel/Channels/ConfigSchemaSupport.h"
#include "VantrelProtocol/Json.h"

#include <gtest/gtest.h>

namespace ConfigSchemaSupportTests {

using namespace vantrel;
using protocol::AnyCodable;

namespace {

AnyCodable json(const char *text)
{
    const auto value = protocol::Json::parse(QByteArrayView(text));
    EXPECT_TRUE(value) << text;
    return value.value_or(AnyCodable());
}

ConfigSchemaNode node(const char *text)
{
    return ConfigSchemaNode(json(text).asObject());
}

ConfigPathSegment k(const char *name)
{
    return ConfigPathSegment::key(QString::fromUtf8(name));
}

ConfigPathSegment i(qint64 index)
{
    return ConfigPathSegment::index(index);
}

} // namespace

TEST(ConfigSchemaNode, TypeAndDefault)
{
    struct Case
    {
        const char *schema;
        QStringList types;
        std::optional<QString> type;
        AnyCodable defaultValue;
    };
    const Case cases[] = {
        { R"({"type":["null","string"]})", { QStringLiteral("null"), QStringLiteral("string") },
            QStringLiteral("string"), AnyCodable(QString()) },
        { R"({"type":"null"})", { QStringLiteral("null") }, QStringLiteral("null"), AnyCodable(QString()) },
        { R"({"type":["string",5]})", {}, std::nullopt, AnyCodable(QString()) },
        { R"({"type":5})", {}, std::nullopt, AnyCodable(QString()) },
        { R"({"properties":{"a":{}}})", {}, std::nullopt, AnyCodable(QString()) },
        { R"({"type":"integer"})", { QStringLiteral("integer") }, QStringLiteral("integer"), AnyCodable(qint64(0)) },
        { R"({"type":"number"})", { QStringLiteral("number") }, QStringLiteral("number"), AnyCodable(0.0) },
        { R"({"type":"boolean"})", { QStringLiteral("boolean") }, QStringLiteral("boolean"), AnyCodable(false) },
        { R"({"type":"object"})", { QStringLiteral("object") }, QStringLiteral("object"),
            AnyCodable(AnyCodable::Object {}) },
        { R"({"type":"array"})", { QStringLiteral("array") }, QStringLiteral("array"),
            AnyCodable(AnyCodable::Array {}) },
        { R"({"type":"integer","default":null})", { QStringLiteral("integer") }, QStringLiteral("integer"),
            AnyCodable() },
        { R"({"type":"integer","default":7})", { QStringLiteral("integer") }, QStringLiteral("integer"),
            AnyCodable(qint64(7)) },
        { R"({"type":"mystery"})", { QStringLiteral("mystery") }, QStringLiteral("mystery"), AnyCodable(QString()) },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.schema);
        const ConfigSchemaNode n = node(c.schema);
        EXPECT_EQ(n.typeList(), c.types);
        EXPECT_EQ(n.schemaType(), c.type);
        EXPECT_EQ(n.defaultValue(), c.defaultValue);
        // Integers and floating numbers stay distinct kinds.
        EXPECT_EQ(n.defaultValue().kind(), c.defaultValue.kind());
    }
}

TEST(ConfigSchemaNode, ChildrenAreMadeOnDemand)
{
    EXPECT_FALSE(node(R"({"items":[]})").items());
    EXPECT_EQ(
        node(R"({"items":[{"type":"string"},{"type":"integer"}]})").items()->schemaType(), QStringLiteral("string"));
    EXPECT_EQ(node(R"({"items":{"type":"integer"}})").items()->schemaType(), QStringLiteral("integer"));
    EXPECT_FALSE(node(R"({"items":true})").items());
    EXPECT_FALSE(node(R"({"additionalProperties":true})").additionalProperties());
    EXPECT_TRUE(node(R"({"additionalProperties":{"type":"string"}})").additionalProperties());
    EXPECT_EQ(node(R"({"anyOf":[{"const":"a"},5,{"const":"b"}]})").anyOf().size(), 2);
    EXPECT_TRUE(node(R"({"oneOf":"x"})").oneOf().isEmpty());
    const auto props = node(R"({"properties":{"a":{"type":"string"},"b":5}})").properties();
    EXPECT_EQ(props.size(), 1u);
    EXPECT_EQ(props.count(QStringLiteral("a")), 1u);
}

TEST(ConfigSchemaNode, NavigatesToThePathsSchema)
{
    const ConfigSchemaNode root = node(R"({"type":"object","properties":{
        "list":{"type":"array","items":{"type":"object","properties":{"name":{"type":"string"}}}},
        "map":{"type":"object","properties":{"fixed":{"type":"boolean"}},"additionalProperties":{"type":"integer"}},
        "untyped":{"properties":{"a":{"type":"string"}}},
        "union":{"anyOf":[{"type":"string"},{"type":"null"}]}}})");
    struct Case
    {
        const char *name;
        ConfigPath path;
        std::optional<QString> type; // of the node found; nothing: no node
        bool found;
    };
    const Case cases[] = {
        { "root", {}, QStringLiteral("object"), true },
        { "any index", { k("list"), i(7) }, QStringLiteral("object"), true },
        { "field of list elements", { k("list"), i(0), k("name") }, QStringLiteral("string"), true },
        { "key into an array", { k("list"), k("name") }, std::nullopt, false },
        { "listed member", { k("map"), k("fixed") }, QStringLiteral("boolean"), true },
        { "other member", { k("map"), k("anything") }, QStringLiteral("integer"), true },
        { "untyped node", { k("untyped"), k("a") }, std::nullopt, false },
        { "union", { k("union"), k("x") }, std::nullopt, false },
        { "missing member", { k("nope") }, std::nullopt, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = root.node(c.path);
        EXPECT_EQ(found.has_value(), c.found);
        if (found) {
            EXPECT_EQ(found->schemaType(), c.type);
        }
    }
}

TEST(ConfigUiHints, DecodeMembersOfTheirKindOnly)
{
    const ConfigUiHints hints = decodeUiHints(json(R"({
        "a":{"label":"A","help":"h","order":3,"advanced":true,"sensitive":false,"placeholder":"p","x":1},
        "b":{"label":5,"order":"3","advanced":"yes"},
        "c":{"order":2.5},
        "d":"not a hint"})")
                                                  .asObject());
    ASSERT_EQ(hints.size(), 3u);
    const ConfigUiHint &a = hints.at(QStringLiteral("a"));
    EXPECT_EQ(a.label, QStringLiteral("A"));
    EXPECT_EQ(a.help, QStringLiteral("h"));
    EXPECT_EQ(a.order, 3.0);
    EXPECT_EQ(a.advanced, true);
    EXPECT_EQ(a.sensitive, false);
    EXPECT_EQ(a.placeholder, QStringLiteral("p"));
    EXPECT_EQ(hints.at(QStringLiteral("b")), ConfigUiHint {});
    EXPECT_EQ(hints.at(QStringLiteral("c")).order, 2.5);
}

TEST(ConfigPaths, KeysHintsAndSecrets)
{
    ConfigUiHints hints;
    hints[QStringLiteral("a.b")].label = QStringLiteral("exact");
    hints[QStringLiteral("a.*")].label = QStringLiteral("wild");
    hints[QStringLiteral("ui.hotkey")].sensitive = false;
    hints[QStringLiteral("creds.blob")].sensitive = true;
    struct Case
    {
        const char *name;
        ConfigPath path;
        QString key;
        std::optional<QString> hint;
        bool sensitiveByName;
        bool masked;
    };
    const Case cases[] = {
        { "exact wins", { k("a"), k("b") }, QStringLiteral("a.b"), QStringLiteral("exact"), false, false },
        { "one-piece wildcard", { k("a"), k("c") }, QStringLiteral("a.c"), QStringLiteral("wild"), false, false },
        { "wildcard is one piece only", { k("a"), k("c"), k("d") }, QStringLiteral("a.c.d"), std::nullopt, false,
            false },
        { "indexes are not in the key", { k("a"), i(4), k("b") }, QStringLiteral("a.b"), QStringLiteral("exact"), false,
            false },
        { "indexes only", { i(1), i(2) }, QString(), std::nullopt, false, false },
        { "empty path", {}, QString(), std::nullopt, false, false },
        { "authToken", { k("gateway"), k("authToken") }, QStringLiteral("gateway.authToken"), std::nullopt, true,
            true },
        { "apiKey", { k("p"), k("apiKey") }, QStringLiteral("p.apiKey"), std::nullopt, true, true },
        { "keyboard", { k("ui"), k("keyboard") }, QStringLiteral("ui.keyboard"), std::nullopt, false, false },
        { "below secrets", { k("secrets"), k("x") }, QStringLiteral("secrets.x"), std::nullopt, true, true },
        { "PASSWORD in capitals", { k("DB_PASSWORD") }, QStringLiteral("DB_PASSWORD"), std::nullopt, true, true },
        { "hint unmasks hotkey", { k("ui"), k("hotkey") }, QStringLiteral("ui.hotkey"), std::nullopt, true, false },
        { "hint masks a plain name", { k("creds"), k("blob") }, QStringLiteral("creds.blob"), std::nullopt, false,
            true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pathKey(c.path), c.key);
        const auto hint = hintForPath(c.path, hints);
        if (c.hint) {
            EXPECT_EQ(hint ? hint->label : std::nullopt, c.hint);
        } else if (hint) {
            EXPECT_FALSE(hint->label);
        }
        EXPECT_EQ(isSensitivePath(c.path), c.sensitiveByName);
        EXPECT_EQ(isMaskedPath(c.path, hints), c.masked);
    }
    EXPECT_EQ(ConfigPathSegment::key(QStringLiteral("a")), k("a"));
    EXPECT_NE(ConfigPathSegment::index(0), ConfigPathSegment::key(QString()));
    EXPECT_EQ(qHash(i(3)), qHash(i(3)));
}

TEST(ConfigPaths, OfSeveralMatchingWildcardsTheFirstKeyWins)
{
    // "*" sorts before letters, "." after "*": the table's order decides, whatever the order
    // in which the keys came.
    const QStringList keys { QStringLiteral("a.b.*"), QStringLiteral("*.b.c"), QStringLiteral("a.*.c"),
        QStringLiteral("a..*"), QStringLiteral("a.*"), QStringLiteral("x*.b"), QStringLiteral("*.*") };
    ConfigUiHints hints;
    for (const QString &key : keys)
        hints[key].label = key;
    const struct
    {
        ConfigPath path;
        std::optional<QString> label;
    } cases[] = {
        { { k("a"), k("b"), k("c") }, QStringLiteral("*.b.c") },
        { { k("a"), k("z"), k("c") }, QStringLiteral("a.*.c") },
        { { k("a"), k("b"), k("d") }, QStringLiteral("a.b.*") },
        { { k("a"), k("q") }, QStringLiteral("*.*") },
        { { k("x*"), k("b") }, QStringLiteral("x*.b") },
        { { k("q"), k("r"), k("s") }, std::nullopt },
        { { k("q") }, std::nullopt },
    };
    for (const auto &c : cases) {
        const auto hint = hintForPath(c.path, hints);
        EXPECT_EQ(hint ? hint->label : std::nullopt, c.label) << pathKey(c.path).toStdString();
    }
    // Without "*.*", "a..*" and "a.*" have the same pieces: "a.*" comes first in the table.
    ConfigUiHints pair;
    pair[QStringLiteral("a..*")].label = QStringLiteral("a..*");
    pair[QStringLiteral("a.*")].label = QStringLiteral("a.*");
    EXPECT_EQ(hintForPath({ k("a"), k("q") }, pair)->label, QStringLiteral("a.*"));
    // A key that is only "*" pieces apart from a literal one: the literal piece must be equal.
    EXPECT_EQ(hintForPath({ k("x"), k("b") }, hints)->label, QStringLiteral("*.*"));
}

TEST(ConfigPaths, WildcardLookupAgreesWithAScanOfTheTable)
{
    // Many overlapping keys over a small alphabet, against the plain rule: the exact key, else
    // the first wildcard key in table order with as many pieces, each "*" or equal.
    const QStringList pieces { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("*") };
    ConfigUiHints hints;
    quint32 seed = 12345;
    const auto next = [&seed](quint32 bound) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % bound;
    };
    for (int n = 0; n < 300; ++n) {
        QStringList key;
        const quint32 length = 1 + next(4);
        for (quint32 p = 0; p < length; ++p)
            key << pieces[qsizetype(next(3))];
        hints[key.join(QLatin1Char('.'))].label = key.join(QLatin1Char('.'));
    }
    const auto scan = [&hints](const ConfigPath &path) -> std::optional<QString> {
        const QString key = pathKey(path);
        if (hints.contains(key))
            return hints.at(key).label;
        const QStringList wanted = key.split(QLatin1Char('.'), Qt::SkipEmptyParts);
        for (const auto &[hintKey, hint] : hints) {
            const QStringList have = hintKey.split(QLatin1Char('.'), Qt::SkipEmptyParts);
            if (!hintKey.contains(QLatin1Char('*')) || have.size() != wanted.size())
                continue;
            bool equal = true;
            for (qsizetype p = 0; p < have.size(); ++p)
                equal = equal && (have[p] == QLatin1String("*") || have[p] == wanted[p]);
            if (equal)
                return hint.label;
        }
        return std::nullopt;
    };
    for (int n = 0; n < 500; ++n) {
        ConfigPath path;
        const quint32 length = 1 + next(4);
        for (quint32 p = 0; p < length; ++p)
            path << (next(2) == 0 ? k("a") : next(2) == 0 ? k("b") : k("c"));
        const auto hint = hintForPath(path, hints);
        EXPECT_EQ(hint ? hint->label : std::nullopt, scan(path)) << pathKey(path).toStdString();
    }
}

} // namespace ConfigSchemaSupportTests
