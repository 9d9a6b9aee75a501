#include "Vantrel/Config/Json5Reader.h"
#include "VantrelProtocol/Json.h"

#include "ConfigTestSupport.h"
#include "LoneSurrogates.h"

#include <QStringDecoder>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace vantrel;
using protocol::AnyCodable;
using test::holdsLoneSurrogate;

namespace {

AnyCodable strict(const char *json)
{
    auto value = protocol::Json::parse(QByteArrayView(json));
    EXPECT_TRUE(value.has_value()) << json;
    return value.value_or(AnyCodable());
}

} // namespace

TEST(Json5Reader, ReadsTheJson5Forms)
{
    struct Case
    {
        const char *json5;
        const char *expected; // strict JSON of the same value
    };
    const Case cases[] = {
        { "// comment\n{a: 1, /* inline */ b: [1, 2,],}", R"({"a":1,"b":[1,2]})" },
        { "{'single': 'it\\'s', \"double\": \"x\"}", R"({"single":"it's","double":"x"})" },
        { "{$id: 1, _x: 2, ünï: 3, a1: 4}", R"({"$id":1,"_x":2,"ünï":3,"a1":4})" },
        { "{\\u0061b: true}", R"({"ab":true})" },
        { "[0x1F, 0XfF, -0x10, +7, .5, 5., +.25, 1e2, -1E-2]", "[31,255,-16,7,0.5,5.0,0.25,100.0,-0.01]" },
        { "['a\\\nb', 'tab\\tend', '\\x41\\u00e9', '\\v\\0', '\\q']",
            "[\"ab\",\"tab\\tend\",\"Aé\",\"\\u000b\\u0000\",\"q\"]" },
        { "'\\ud83d\\ude00'", "\"\\ud83d\\ude00\"" },
        { "\xEF\xBB\xBF {\xC2\xA0\"a\"\t:\x0B null\xE2\x80\xA8}", R"({"a":null})" },
        { "9223372036854775807", "9223372036854775807" },
        { "-9223372036854775808", "-9223372036854775808" },
        { "9223372036854775808", "9223372036854775808.0" },
        { "0x7FFFFFFFFFFFFFFF", "9223372036854775807" },
        { "1e-400", "0.0" },
        { "{a: 1, a: 2}", R"({"a":2})" },
        { "  \"top-level text\"  ", "\"top-level text\"" },
        { "[] // trailing comment", "[]" },
        { "{null: 1, true: 2, Infinity: 3, NaN: 4}", R"({"null":1,"true":2,"Infinity":3,"NaN":4})" },
        { "[5.e3, -0x0, 0]", "[5000.0,0,0]" },
        { "'a\u2028b'", "\"a\u2028b\"" },
        { "'a\\xE2\\x41b'", "\"a\u00e2Ab\"" },
    };
    for (const Case &c : cases) {
        Json5Error error;
        const auto value = Json5Reader::parse(QByteArrayView(c.json5), &error);
        ASSERT_TRUE(value.has_value()) << c.json5 << ": " << error.description().toStdString();
        EXPECT_EQ(*value, strict(c.expected)) << c.json5;
    }
}

TEST(Json5Reader, ReadsNonFiniteNumbers)
{
    const auto value = Json5Reader::parse(QByteArrayView("[Infinity, -Infinity, +Infinity, NaN, -NaN]"));
    ASSERT_TRUE(value.has_value());
    const auto &array = value->asArray();
    ASSERT_EQ(array.size(), 5u);
    EXPECT_TRUE(std::isinf(array[0].asDouble()) && array[0].asDouble() > 0);
    EXPECT_TRUE(std::isinf(array[1].asDouble()) && array[1].asDouble() < 0);
    EXPECT_TRUE(std::isinf(array[2].asDouble()) && array[2].asDouble() > 0);
    EXPECT_TRUE(std::isnan(array[3].asDouble()));
    EXPECT_TRUE(std::isnan(array[4].asDouble()));
}

TEST(Json5Reader, RejectsWhatJson5Rejects)
{
    const char *cases[] = {
        "",
        "{",
        "{a: 1",
        "[1, 2",
        "{a 1}",
        "{a: 1,, b: 2}",
        "[,]",
        "[1,,]",
        "{1a: 1}",
        "{'a': }",
        "'unterminated",
        "'line\nbreak'",
        "/* never closed",
        "01",
        "0x",
        "1e",
        "1.2.3",
        "12abc",
        "0x1g",
        "+-1",
        "'\\01'",
        "'\\1'",
        "'\\xZZ'",
        "'\\u12'",
        "Infinityx",
        "nul",
        "undefined",
        "function(){}",
        "{a: 1} {b: 2}",
        "[1] x",
        "1e999",
        "{\\u0031: 1}",
        "\xFF\xFE",
        "'\xC3\x28'",
    };
    for (const char *text : cases) {
        Json5Error error;
        EXPECT_FALSE(Json5Reader::parse(QByteArrayView(text), &error).has_value()) << text;
        EXPECT_FALSE(error.message.isEmpty()) << text;
    }
}

TEST(Json5Reader, ErrorsCarryLineAndColumn)
{
    Json5Error error;
    EXPECT_FALSE(Json5Reader::parse(QByteArrayView("{\n  a: 1,\n  b: ?\n}"), &error));
    EXPECT_EQ(error.line, 3);
    EXPECT_EQ(error.column, 6);
    EXPECT_TRUE(error.description().contains(QStringLiteral("line 3")));
}

TEST(Json5Reader, NestingIsBounded)
{
    const QByteArray deep = QByteArray(Json5Reader::maxDepth + 10, '[') + QByteArray(Json5Reader::maxDepth + 10, ']');
    EXPECT_FALSE(Json5Reader::parse(deep).has_value());
    const QByteArray fine = QByteArray(100, '[') + QByteArray(100, ']');
    EXPECT_TRUE(Json5Reader::parse(fine).has_value());
    // Far deeper than any stack could take recursively: still a clean failure.
    const QByteArray hostile = QByteArray(1000000, '{');
    EXPECT_FALSE(Json5Reader::parse(hostile).has_value());
}

// Random and mutated inputs: the reader must never crash or hang, every strict JSON text in
// valid UTF-8 must read to the same value as the strict reader gives, and every finite value read must
// survive a strict write and read.
TEST(Json5Reader, BoundedRandomInput)
{
    const QByteArray seeds[] = {
        R"({"gateway":{"mode":"local","port":18789,"remote":{"url":"wss://h:1"}},"list":[1,2.5,-3e4,true,false,null]})",
        "// c\n{a: 'x', b: [0x1f, .5, +1, Infinity,], /* d */ c: {d: \"\\u00e9\\n\"},}",
        "{'k\\\nline': NaN, $: [[[]]], _u\\u0062: -0}",
    };
    const char alphabet[] = "{}[]:,'\"\\/*+-.0123456789abcdefxXeEInfityNaul \t\n\r$_u";
    std::mt19937 rng(20240613);
    int strictAccepted = 0;
    for (int round = 0; round < 20000; ++round) {
        QByteArray input;
        switch (round % 3) {
        case 0: { // mutate a seed
            input = seeds[rng() % std::size(seeds)];
            const int edits = 1 + int(rng() % 4);
            for (int e = 0; e < edits && !input.isEmpty(); ++e) {
                const qsizetype at = qsizetype(rng() % quint32(input.size()));
                switch (rng() % 4) {
                case 0:
                    input[at] = char(rng() % 256);
                    break;
                case 1:
                    input.insert(at, alphabet[rng() % (sizeof alphabet - 1)]);
                    break;
                case 2:
                    input.remove(at, 1);
                    break;
                default:
                    input.truncate(at);
                    break;
                }
            }
            break;
        }
        case 1: { // text from the grammar's own characters
            const int length = int(rng() % 64);
            for (int i = 0; i < length; ++i)
                input.append(alphabet[rng() % (sizeof alphabet - 1)]);
            break;
        }
        default: { // raw bytes
            const int length = int(rng() % 48);
            for (int i = 0; i < length; ++i)
                input.append(char(rng() % 256));
            break;
        }
        }
        const auto relaxed = Json5Reader::parse(input);
        // The strict reader lets invalid UTF-8 through as U+FFFD; this one refuses it.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
        const QString decoded = decoder.decode(input);
        const bool validUtf8 = !decoder.hasError() && !decoded.isNull();
        const auto strictValue = validUtf8 ? protocol::Json::parse(input) : std::nullopt;
        if (strictValue) {
            ++strictAccepted;
            ASSERT_TRUE(relaxed.has_value()) << input.toHex().toStdString();
            EXPECT_EQ(*relaxed, *strictValue) << input.toStdString();
        }
        if (relaxed && !holdsLoneSurrogate(*relaxed)) {
            if (const auto written = protocol::Json::serialize(*relaxed)) {
                const auto reread = protocol::Json::parse(*written);
                ASSERT_TRUE(reread.has_value()) << written->toStdString();
                EXPECT_EQ(*reread, *relaxed) << input.toStdString();
            }
        }
    }
    EXPECT_GT(strictAccepted, 0); // the differential check did run
}
