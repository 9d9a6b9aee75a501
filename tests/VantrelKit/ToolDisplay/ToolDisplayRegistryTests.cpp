#include "VantrelKit/ToolDisplay/ToolDisplayRegistry.h"
#include "VantrelKit/ToolDisplay/VantrelKitResources.h"

#include "VantrelProtocol/Json.h"

#include "TestSupport.h"

#include <QFile>

#include "../QStringPrinter.h"

#include <gtest/gtest.h>

using namespace vantrel;
using protocol::AnyCodable;
namespace R = ToolDisplayRegistry;

namespace {
QString toolText(const char *text)
{
    return QString::fromUtf8(text);
}
AnyCodable json(const char *text)
{
    return *protocol::Json::parse(QByteArray(text));
}
ToolDisplaySummary builtIn(
    std::optional<QString> name, std::optional<AnyCodable> args = {}, std::optional<QString> meta = {})
{
    return R::resolve(R::builtInConfig(), name, args, meta);
}
} // namespace

TEST(ToolDisplayRegistry, NoNameUsesTheFallback)
{
    const auto s = builtIn(std::nullopt);
    EXPECT_EQ(s.name, toolText("tool"));
    EXPECT_EQ(s.title, toolText("Tool"));
    EXPECT_EQ(s.label, toolText("tool"));
    EXPECT_EQ(s.emoji, toolText("\U0001F9E9"));
    EXPECT_FALSE(s.detailLine());
    EXPECT_EQ(s.summaryLine(), toolText("\U0001F9E9 tool"));
}

TEST(ToolDisplayRegistry, KnownToolByTrimmedLowerCaseName)
{
    const auto s = builtIn(toolText("  Bash "), json(R"({"command":"ls -la\nsecond line"})"));
    EXPECT_EQ(s.name, toolText("Bash"));
    EXPECT_EQ(s.emoji, toolText("\U0001F6E0\uFE0F"));
    EXPECT_EQ(s.title, toolText("Bash"));
    EXPECT_EQ(s.label, toolText("Bash"));
    EXPECT_EQ(s.detail, toolText("ls -la"));
    EXPECT_EQ(s.summaryLine(), toolText("\U0001F6E0\uFE0F Bash: ls -la"));
}

TEST(ToolDisplayRegistry, UnknownToolTitleAndFallbackKeys)
{
    const auto s = builtIn(toolText("web_search"), json(R"({"query":"qt docs","limit":5})"));
    EXPECT_EQ(s.title, toolText("Web Search"));
    EXPECT_EQ(s.label, toolText("web_search"));
    EXPECT_EQ(s.detail, toolText("qt docs"));
    EXPECT_EQ(builtIn(toolText("x"), json(R"({"id":"  "})"), toolText("meta text")).detail, toolText("meta text"));
}

TEST(ToolDisplayRegistry, VerbsFromActions)
{
    EXPECT_EQ(builtIn(toolText("browser"), json(R"({"action":" list_tabs "})")).verb, toolText("list tabs"));
    EXPECT_FALSE(builtIn(toolText("browser"), json(R"({"action":5})")).verb);
    EXPECT_EQ(builtIn(toolText("browser"), json(R"({"action":" _ "})")).verb, toolText(" "));
    EXPECT_FALSE(builtIn(toolText("browser"), json(R"({"action":"  "})")).verb);

    auto config = *R::decodeConfig(R"({"tools":{"browser":{"actions":{"tabs":{"label":"show_tabs","detailKeys":[]}},
        "detailKeys":["targetId"]}}})");
    const auto s = R::resolve(config, toolText("browser"), json(R"({"action":"tabs","targetId":"T1"})"), {});
    EXPECT_EQ(s.verb, toolText("show tabs"));
    EXPECT_FALSE(s.detail); // the action's empty key list wins over the tool's
    EXPECT_EQ(s.summaryLine(), toolText("\U0001F9E9 browser: show tabs"));
    const auto other = R::resolve(config, toolText("browser"), json(R"({"action":"open","targetId":"T1"})"), {});
    EXPECT_EQ(other.verb, toolText("open"));
    EXPECT_EQ(other.detailLine(), toolText("open \u00B7 T1"));
}

TEST(ToolDisplayRegistry, ReadWriteDetails)
{
    test::IsolatedEnvironment env;
    qputenv("HOME", "/Users/me");
    EXPECT_EQ(builtIn(toolText("read"), json(R"({"path":"/Users/me/a.txt","offset":5,"limit":10})")).detail,
        toolText("~/a.txt:5-15"));
    EXPECT_EQ(builtIn(toolText("read"), json(R"({"path":"/Users/me/a.txt","offset":5})")).detail, toolText("~/a.txt"));
    EXPECT_EQ(builtIn(toolText("read"), json(R"({"path":"/p","offset":1.5,"limit":2.7})")).detail, toolText("/p:1-4"));
    EXPECT_EQ(builtIn(toolText("read"), json(R"({"path":"/p","offset":1e300,"limit":1e300})")).detail, toolText("/p"));
    EXPECT_EQ(builtIn(toolText("write"), json(R"({"path":" a\nb "})")).detail, toolText(" a\nb "));
    // Without a text path the read detail falls through to the detail keys.
    EXPECT_EQ(builtIn(toolText("read"), json(R"({"path":7,"command":"x"})")).detail, toolText("7"));
}

TEST(ToolDisplayRegistry, RenderValueTable)
{
    const QString long200(200, u'x');
    const QString exact160(160, u'y');
    const std::pair<AnyCodable, std::optional<QString>> cases[] = {
        { AnyCodable(long200), QString(157, u'x') + toolText("\u2026") },
        { AnyCodable(exact160), exact160 },
        { AnyCodable(toolText("\n  \n first \n second")), toolText("first ") },
        { AnyCodable(toolText("   ")), std::nullopt },
        { json("42"), toolText("42") },
        { json("2.5"), toolText("2.5") },
        { json("3.0"), toolText("3.0") },
        { json("true"), toolText("true") },
        { json("null"), std::nullopt },
        { json(R"(["a","b","c","d","e"])"), toolText("a, b, c\u2026") },
        { json(R"(["a",null,"b","c"])"), toolText("a, b, c") },
        { json(R"([null,[]])"), std::nullopt },
        { json(R"({"name":"n","id":"i"})"), toolText("n") },
        { json(R"({"name":"  ","id":7})"), toolText("7") },
        { json(R"({"other":1})"), std::nullopt },
        { AnyCodable::fromVariant(QVariantList { QStringLiteral("p"), 2 }), toolText("p, 2") },
        { AnyCodable::fromVariant(QVariantMap { { QStringLiteral("id"), QStringLiteral("v") } }), toolText("v") },
    };
    for (const auto &[value, expected] : cases)
        EXPECT_EQ(R::renderValue(value), expected) << protocol::Json::serialize(value).value_or("?").toStdString();

    // The cap counts characters: 200 emoji end in 157 whole emoji and the ellipsis.
    QString emoji;
    for (int i = 0; i < 200; ++i)
        emoji += toolText("\U0001F600");
    const auto cut = R::renderValue(AnyCodable(emoji));
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->size(), 157 * 2 + 1);
}

TEST(ToolDisplayRegistry, TitleFromName)
{
    const std::pair<const char *, const char *> cases[] = {
        { "web_search", "Web Search" },
        { "get_ID", "Get ID" },
        { "gh", "Gh" },
        { "TTS_voice", "Tts Voice" },
        { "__", "Tool" },
        { "", "Tool" },
        { "a__b", "A B" },
        { "v2", "V2" },
        { "X1", "X1" },
    };
    for (const auto &[name, title] : cases)
        EXPECT_EQ(R::titleFromName(toolText(name)), toolText(title)) << name;
}

TEST(ToolDisplayRegistry, NestedKeyPathsAndPlainValues)
{
    auto config = *R::decodeConfig(R"({"tools":{"t":{"detailKeys":["request.kind",".x..y"]}}})");
    EXPECT_EQ(R::resolve(config, toolText("t"), json(R"({"request":{"kind":"click"}})"), {}).detail, toolText("click"));
    EXPECT_EQ(R::resolve(config, toolText("t"), json(R"({"x":{"y":1}})"), {}).detail, toolText("1"));
    const auto plain = AnyCodable::fromVariant(QVariantMap {
        { QStringLiteral("request"), QVariantMap { { QStringLiteral("kind"), QStringLiteral("type") } } } });
    EXPECT_EQ(R::resolve(config, toolText("t"), plain, {}).detail, toolText("type"));
}

TEST(ToolDisplayRegistry, WrongShapesMakeTheFileUnusable)
{
    EXPECT_FALSE(R::decodeConfig(R"({"tools":[]})"));
    EXPECT_FALSE(R::decodeConfig(R"({"fallback":{"detailKeys":"command"}})"));
    EXPECT_FALSE(R::decodeConfig("not json"));
    EXPECT_TRUE(R::decodeConfig(R"({"version":null,"tools":null,"fallback":{"emoji":null}})"));
}

TEST(ToolDisplayRegistry, ShippedResourceDecodes)
{
    QFile file(VantrelKitResources::path(toolText("tool-display.json")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto shipped = R::decodeConfig(file.readAll());
    ASSERT_TRUE(shipped);
    EXPECT_EQ(shipped->version, 1);
    // The shipped rows keep the built-in ones.
    const auto builtInRows = R::builtInConfig();
    for (const auto &[name, spec] : *builtInRows.tools) {
        ASSERT_TRUE(shipped->tools->count(name)) << name.toStdString();
        EXPECT_EQ(shipped->tools->at(name).emoji, spec.emoji) << name.toStdString();
        EXPECT_EQ(shipped->tools->at(name).detailKeys, spec.detailKeys) << name.toStdString();
    }
    EXPECT_EQ(R::config().tools->size(), shipped->tools->size());
    EXPECT_EQ(R::resolve(toolText("browser"), json(R"({"action":"tabs"})"), {}).verb, toolText("list tabs"));
}
