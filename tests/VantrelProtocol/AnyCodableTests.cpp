#include "VantrelProtocol/AnyCodable.h"
#include "VantrelProtocol/Json.h"

#include <QDateTime>
#include <QVariantList>
#include <QVariantMap>

#include <thread>
#include <vector>

#include <gtest/gtest.h>

using namespace vantrel::protocol;

namespace {

AnyCodable parsed(const char *json)
{
    const auto value = Json::parse(QByteArrayView(json));
    EXPECT_TRUE(value.has_value()) << json;
    return value.value_or(AnyCodable());
}

} // namespace

TEST(AnyCodable, DecodesEveryKindAndRoundTrips)
{
    const AnyCodable value = parsed(R"({"a":[1,2.5,"x",true,null,{}]})");
    const auto &array = value.find(QStringLiteral("a"))->asArray();
    ASSERT_EQ(array.size(), 6u);
    EXPECT_TRUE(array[0].isInteger());
    EXPECT_TRUE(array[1].isDouble());
    EXPECT_TRUE(array[2].isString());
    EXPECT_TRUE(array[3].isBool());
    EXPECT_TRUE(array[4].isNull());
    EXPECT_TRUE(array[5].isObject());
    const auto text = Json::serialize(value);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, QByteArray(R"({"a":[1,2.5,"x",true,null,{}]})"));
    EXPECT_EQ(parsed(text->constData()), value);
}

TEST(AnyCodable, NumbersKeepTheirKindAndPrecision)
{
    struct Case
    {
        const char *json;
        AnyCodable::Kind kind;
    };
    const Case cases[] = {
        { "3", AnyCodable::Kind::Integer },
        { "-0", AnyCodable::Kind::Integer },
        { "2.5", AnyCodable::Kind::Double },
        { "3.0", AnyCodable::Kind::Double },
        { "1e3", AnyCodable::Kind::Double },
        { "9223372036854775807", AnyCodable::Kind::Integer },
        { "-9223372036854775808", AnyCodable::Kind::Integer },
        { "9223372036854775808", AnyCodable::Kind::Double }, // beyond 64 bits: floating-point
        { "true", AnyCodable::Kind::Bool },
        { "\"7\"", AnyCodable::Kind::String },
    };
    for (const auto &c : cases)
        EXPECT_EQ(parsed(c.json).kind(), c.kind) << c.json;
    EXPECT_EQ(parsed("9007199254740993").asInteger(), 9007199254740993LL);
    EXPECT_EQ(*Json::serialize(AnyCodable(qint64(9007199254740993LL))), QByteArray("9007199254740993"));
    // Whole floating-point values keep their kind through a round trip.
    EXPECT_EQ(*Json::serialize(AnyCodable(2.0)), QByteArray("2.0"));
    EXPECT_TRUE(parsed("2.0").isDouble());
}

TEST(AnyCodable, RejectsInvalidJson)
{
    const char *bad[] = { "", "{", "[1,]", "{\"a\":1,}", "01", "1.", "-", "+1", "NaN", "'x'", "\"a\\x\"",
        "\"tab\there\"", "[1] 2", "{a:1}", "1e400", "tru" };
    for (const char *text : bad) {
        JsonError error;
        EXPECT_FALSE(Json::parse(QByteArrayView(text), &error)) << text;
        EXPECT_FALSE(error.message.isEmpty()) << text;
    }
    JsonError error;
    EXPECT_FALSE(Json::parse("1e400", &error));
    EXPECT_EQ(error.message, QStringLiteral("Unsupported type"));
}

TEST(AnyCodable, DeepNestingFailsCleanly)
{
    const QByteArray deep = QByteArray(100000, '[') + QByteArray(100000, ']');
    EXPECT_FALSE(Json::parse(deep));
    const QByteArray fine = QByteArray(100, '[') + QByteArray(100, ']');
    EXPECT_TRUE(Json::parse(fine));
}

TEST(AnyCodable, StringsEscapeAndUnescape)
{
    const AnyCodable value = parsed(R"("a\"b\\c\n\u00e9\ud83d\ude00/")");
    EXPECT_EQ(value.asString(), QStringLiteral("a\"b\\c\n\u00e9\U0001F600/"));
    const AnyCodable control(QStringLiteral("x\u0001y"));
    EXPECT_EQ(*Json::serialize(control), QByteArray("\"x\\u0001y\""));
    EXPECT_EQ(parsed(Json::serialize(value)->constData()), value);
}

TEST(AnyCodable, EqualityFollowsKinds)
{
    EXPECT_NE(AnyCodable(1), AnyCodable(1.0));
    EXPECT_NE(AnyCodable(1).hashValue(), AnyCodable(1.0).hashValue());
    EXPECT_EQ(AnyCodable(), AnyCodable(nullptr));
    EXPECT_NE(AnyCodable(true), AnyCodable(1));
    EXPECT_NE(AnyCodable("1"), AnyCodable(1));
    EXPECT_EQ(AnyCodable(0.0), AnyCodable(-0.0));
    EXPECT_EQ(AnyCodable(0.0).hashValue(), AnyCodable(-0.0).hashValue());
    const double nan = std::nan("");
    EXPECT_NE(AnyCodable(nan), AnyCodable(nan));

    AnyCodable::Object a { { QStringLiteral("x"), 1 }, { QStringLiteral("y"), "z" } };
    AnyCodable::Object b;
    b.emplace(QStringLiteral("y"), "z");
    b.emplace(QStringLiteral("x"), 1);
    EXPECT_EQ(AnyCodable(a), AnyCodable(b));
    EXPECT_EQ(AnyCodable(a).hashValue(), AnyCodable(b).hashValue());
    EXPECT_NE(AnyCodable(AnyCodable::Array { 1, 2 }), AnyCodable(AnyCodable::Array { 2, 1 }));
}

TEST(AnyCodable, GenericValuesConvertWhenWrittenAndCompared)
{
    // A boolean QVariant becomes a boolean at construction.
    EXPECT_EQ(AnyCodable::fromVariant(QVariant(true)), AnyCodable(true));
    EXPECT_TRUE(AnyCodable::fromVariant(QVariant(true)).isBool());
    EXPECT_EQ(*Json::serialize(AnyCodable::fromVariant(QVariant(1))), QByteArray("1"));
    EXPECT_EQ(AnyCodable::fromVariant(QVariant(1)), AnyCodable(1));
    EXPECT_EQ(AnyCodable::fromVariant(QVariant(QStringLiteral("s"))), AnyCodable("s"));

    QVariantMap inner { { QStringLiteral("flag"), true }, { QStringLiteral("n"), 2 } };
    QVariantMap map { { QStringLiteral("inner"), inner }, { QStringLiteral("list"), QVariantList { 1.5, false } } };
    const AnyCodable generic = AnyCodable::fromVariant(map);
    EXPECT_TRUE(generic.isGeneric());
    EXPECT_EQ(*Json::serialize(generic), QByteArray(R"({"inner":{"flag":true,"n":2},"list":[1.5,false]})"));
    // Generic maps are unequal to everything, themselves included.
    EXPECT_NE(generic, generic);

    const auto dictionary = generic.dictionaryValue();
    ASSERT_TRUE(dictionary);
    EXPECT_TRUE(dictionary->at(QStringLiteral("inner")).dictionaryValue()->at(QStringLiteral("flag")).isBool());

    // Values JSON cannot hold fail when written.
    JsonError error;
    EXPECT_FALSE(
        Json::serialize(AnyCodable::fromVariant(QDateTime::currentDateTimeUtc()), Json::Format::Compact, &error));
    EXPECT_EQ(error.message, QStringLiteral("Unsupported type"));
    EXPECT_FALSE(Json::serialize(AnyCodable(std::numeric_limits<double>::infinity())));
}

TEST(AnyCodable, Accessors)
{
    EXPECT_EQ(AnyCodable(-5).intValue(), -5);
    EXPECT_EQ(AnyCodable(5.0).intValue(), 5);
    EXPECT_FALSE(AnyCodable(0.0).intValue());
    EXPECT_FALSE(AnyCodable(-5.0).intValue());
    EXPECT_FALSE(AnyCodable(5.5).intValue());
    EXPECT_FALSE(AnyCodable::fromVariant(QVariant(9223372036854775808.0)).intValue());
    EXPECT_FALSE(AnyCodable(true).intValue());
    EXPECT_EQ(AnyCodable(3).doubleValue(), 3.0);
    EXPECT_FALSE(AnyCodable(true).doubleValue());
    EXPECT_FALSE(AnyCodable(1).boolValue());
    EXPECT_EQ(AnyCodable("s").stringValue(), QStringLiteral("s"));
    EXPECT_FALSE(AnyCodable("s").dictionaryValue());
    EXPECT_FALSE(AnyCodable(1).arrayValue());

    const AnyCodable object(AnyCodable::Object { { QStringLiteral("a"), AnyCodable(AnyCodable::Array { 1, 2 }) } });
    const QVariant foundation = object.foundationValue();
    ASSERT_EQ(foundation.metaType().id(), QMetaType::QVariantMap);
    const QVariantList list = foundation.toMap().value(QStringLiteral("a")).toList();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].metaType().id(), QMetaType::LongLong);
}

TEST(AnyCodable, PrettyOutputIsSortedAndIndented)
{
    const AnyCodable value = parsed(R"({"b":1,"a":{"c":[true]}})");
    EXPECT_EQ(*Json::serialize(value, Json::Format::Pretty),
        QByteArray("{\n  \"a\": {\n    \"c\": [\n      true\n    ]\n  },\n  \"b\": 1\n}"));
}

TEST(AnyCodable, ObjectsReadFromTextAnswerAsMapsDo)
{
    // Keys out of order and repeated: the last value of a key wins, members come in key order.
    const AnyCodable value = parsed(R"({"b":1,"a":{"z":true},"\u00e9":"x","b":2,"A":null})");
    std::vector<QString> keys;
    for (const auto &[key, member] : value.members())
        keys.push_back(key);
    EXPECT_EQ(keys,
        (std::vector<QString> {
            QStringLiteral("A"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("\u00e9") }));
    ASSERT_NE(value.find(QStringLiteral("b")), nullptr);
    EXPECT_EQ(*value.find(QStringLiteral("b")), AnyCodable(2));
    EXPECT_EQ(value.find(QLatin1StringView("a"))->find(QLatin1StringView("z"))->asBool(), true);
    EXPECT_EQ(value.find(QStringLiteral("c")), nullptr);
    EXPECT_EQ(value.find(QLatin1StringView("")), nullptr);

    const AnyCodable::Object expected { { QStringLiteral("A"), AnyCodable() },
        { QStringLiteral("a"), AnyCodable(AnyCodable::Object { { QStringLiteral("z"), true } }) },
        { QStringLiteral("b"), 2 }, { QStringLiteral("\u00e9"), "x" } };
    EXPECT_EQ(value.asObject(), expected);
    EXPECT_EQ(&value.asObject(), &value.asObject()); // built once, then kept
    EXPECT_EQ(*value.dictionaryValue(), expected);
    EXPECT_EQ(value, AnyCodable(expected));
    EXPECT_EQ(value.hashValue(), AnyCodable(expected).hashValue());
    EXPECT_EQ(AnyCodable(expected).find(QLatin1StringView("b"))->asInteger(), 2);
    EXPECT_EQ(*Json::serialize(value), *Json::serialize(AnyCodable(expected)));
    EXPECT_EQ(value.foundationValue(), AnyCodable(expected).foundationValue());
}

TEST(AnyCodable, MapOfAnObjectIsBuiltOnceAcrossThreads)
{
    const AnyCodable value = parsed(R"({"k":[1,2,3],"m":{"n":"o"}})");
    std::vector<const AnyCodable::Object *> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&value, &seen, i] { seen[i] = &value.asObject(); });
    for (auto &thread : threads)
        thread.join();
    for (const auto *map : seen)
        EXPECT_EQ(map, &value.asObject());
    EXPECT_EQ(value.asObject().size(), 2u);
}

TEST(AnyCodable, EscapedStringsDecodeAsQtDecodesTheirText)
{
    // Strings with escapes are decoded apart from Qt's converter; their text reads exactly as
    // QString::fromUtf8 reads it, ill-formed sequences included, in runs of every length.
    const QByteArray runs[]
        = { "", "a", "caf\xc3\xa9", "\xe6\x97\xa5\xe6\x9c\xac", "\xf0\x9f\x98\x80 ok", "0123456789abcdef0123456789",
              "long ASCII run with \xc3\xa9 past sixteen bytes \xf0\x9f\x98\x80 and more", "\xff", "x\xc3", "\xe6\x97",
              "\xed\xa0\x80 surrogate", "\xc0\xaf overlong", "\xf4\x90\x80\x80 too high", "mid \x80\x80 tail" };
    const std::pair<const char *, QString> escapes[]
        = { { "\\n", QStringLiteral("\n") }, { "\\\"", QStringLiteral("\"") }, { "\\u0041", QStringLiteral("A") } };
    for (const QByteArray &run : runs) {
        for (const auto &[escape, unescaped] : escapes) {
            const QByteArray text = '"' + run + escape + run + '"';
            const auto value = Json::parse(text);
            ASSERT_TRUE(value) << text.toHex().constData();
            EXPECT_EQ(value->asString(), QString::fromUtf8(run) + unescaped + QString::fromUtf8(run))
                << text.toHex().constData();
        }
    }
    // A byte order mark is dropped where Qt's converter starts on a piece of the text (the
    // string's start, after a \u escape) and kept elsewhere.
    EXPECT_EQ(parsed("\"\xef\xbb\xbf"
                     "a\\n\xef\xbb\xbf"
                     "b\\u0041\xef\xbb\xbf"
                     "c\"")
                  .asString(),
        QStringLiteral("a\n\ufeffbAc"));
}
