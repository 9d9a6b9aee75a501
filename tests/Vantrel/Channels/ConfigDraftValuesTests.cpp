// Reading and writing configuration values by path.

#include "Vantrel/Channels/ConfigDraftValues.h"
#include "VantrelProtocol/Json.h"

#include <gtest/gtest.h>

namespace ConfigDraftValuesTests {

using namespace vantrel;
using protocol::AnyCodable;

namespace {

AnyCodable json(const char *text)
{
    const auto value = protocol::Json::parse(QByteArrayView(text));
    EXPECT_TRUE(value) << text;
    return value.value_or(AnyCodable());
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

TEST(ConfigDraftValues, Reads)
{
    const AnyCodable start = json(R"({"a":{"b":[10,{"c":true}]},"n":null})");
    struct Case
    {
        const char *name;
        ConfigPath path;
        std::optional<AnyCodable> value;
    };
    const Case cases[] = {
        { "root", {}, start },
        { "member", { k("a"), k("b"), i(0) }, AnyCodable(qint64(10)) },
        { "deep", { k("a"), k("b"), i(1), k("c") }, AnyCodable(true) },
        { "null is a value", { k("n") }, AnyCodable() },
        { "index out of range", { k("a"), k("b"), i(2) }, std::nullopt },
        { "negative index", { k("a"), k("b"), i(-1) }, std::nullopt },
        { "key into a list", { k("a"), k("b"), k("c") }, std::nullopt },
        { "index into an object", { k("a"), i(0) }, std::nullopt },
        { "missing", { k("zz") }, std::nullopt },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(configdraft::valueAtPath(start, c.path), c.value);
    }
}

TEST(ConfigDraftValues, Writes)
{
    struct Case
    {
        const char *name;
        const char *start;
        ConfigPath path;
        std::optional<AnyCodable> value;
        const char *result; // nullptr: nothing changes
    };
    const Case cases[] = {
        { "creates a padded list", "{}", { k("a"), i(2) }, AnyCodable("v"), R"({"a":[null,null,"v"]})" },
        { "creates objects", "{}", { k("a"), k("b"), k("c") }, AnyCodable(qint64(1)), R"({"a":{"b":{"c":1}}})" },
        { "replaces a list by an object", R"({"a":[1,2]})", { k("a"), k("b") }, AnyCodable("v"), R"({"a":{"b":"v"}})" },
        { "replaces a scalar by a list", R"({"a":"x"})", { k("a"), i(0) }, AnyCodable(true), R"({"a":[true]})" },
        { "replaces a member", R"({"a":1,"b":2})", { k("a") }, AnyCodable(2.5), R"({"a":2.5,"b":2})" },
        { "writes into a list element", R"({"a":[{"x":1}]})", { k("a"), i(0), k("y") }, AnyCodable(qint64(2)),
            R"({"a":[{"x":1,"y":2}]})" },
        { "writes null", R"({"a":1})", { k("a") }, AnyCodable(), R"({"a":null})" },
        { "removes a list element", R"({"a":["x","y"]})", { k("a"), i(0) }, std::nullopt, R"({"a":["y"]})" },
        { "removes a member", R"({"a":1,"b":2})", { k("a") }, std::nullopt, R"({"b":2})" },
        { "removes deep", R"({"a":{"b":{"c":1,"d":2}}})", { k("a"), k("b"), k("c") }, std::nullopt,
            R"({"a":{"b":{"d":2}}})" },
        // Removing what is not there changes nothing at all.
        { "removes a missing member", R"({"a":1})", { k("b") }, std::nullopt, nullptr },
        { "removes through a missing object", R"({"a":1})", { k("x"), k("y") }, std::nullopt, nullptr },
        { "removes past a list's end", R"({"a":[1]})", { k("a"), i(3) }, std::nullopt, nullptr },
        { "removes through a missing list", "{}", { k("a"), i(0) }, std::nullopt, nullptr },
        { "removes a key through a list", R"({"a":[1,2]})", { k("a"), k("b") }, std::nullopt, nullptr },
        { "removes an index through an object", R"({"a":{"b":1}})", { k("a"), i(0) }, std::nullopt, nullptr },
        { "removes a key through a scalar", R"({"a":"text"})", { k("a"), k("b"), k("c") }, std::nullopt, nullptr },
        { "empty path", R"({"a":1})", {}, AnyCodable(qint64(5)), nullptr },
        { "negative index", R"({"a":[1]})", { k("a"), i(-1) }, AnyCodable(qint64(5)), nullptr },
        { "absurd index", R"({"a":[]})", { k("a"), i(1000000000) }, AnyCodable(qint64(5)), nullptr },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto written = configdraft::writtenValue(json(c.start), c.path, c.value);
        if (c.result) {
            EXPECT_EQ(written, json(c.result));
        } else {
            EXPECT_FALSE(written);
        }
    }
}

TEST(ConfigDraftValues, CloneKeepsKindsAndAccentColourIsTrimmedText)
{
    const AnyCodable original = json(R"({"i":2,"f":2.0,"l":[1.5,null,{"x":"y"}]})");
    const AnyCodable copy = configdraft::cloneConfigValue(original);
    EXPECT_EQ(copy, original);
    EXPECT_TRUE(copy.find(QStringLiteral("i"))->isInteger());
    EXPECT_TRUE(copy.find(QStringLiteral("f"))->isDouble());

    struct Case
    {
        const char *config;
        std::optional<QString> color;
    };
    const Case cases[] = {
        { R"({"ui":{"seamColor":"  #FF4F00\n"}})", QStringLiteral("#FF4F00") },
        { R"({"ui":{"seamColor":" \n"}})", std::nullopt },
        { R"({"ui":{"seamColor":""}})", std::nullopt },
        { R"({"ui":{"seamColor":16711680}})", std::nullopt },
        { R"({"ui":"dark"})", std::nullopt },
        { "{}", std::nullopt },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.config);
        EXPECT_EQ(configdraft::seamColorHex(json(c.config).asObject()), c.color);
    }
}

} // namespace ConfigDraftValuesTests
