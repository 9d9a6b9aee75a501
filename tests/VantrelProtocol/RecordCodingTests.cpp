#include "VantrelProtocol/GatewayFrames.h"
#include "VantrelProtocol/HelloRecords.h"

#include <gtest/gtest.h>

using namespace vantrel::protocol;

namespace {

enum class Colour { red, darkBlue };

struct Inner
{
    qint64 n = 0;
    VANTREL_RECORD(Inner, VANTREL_FIELD("n", n))
};

struct Sample
{
    QString name;
    std::optional<qint64> count;
    double ratio = 0;
    bool flag = false;
    AnyCodable anything;
    std::optional<AnyCodable> maybe;
    AnyCodable::Object free;
    std::optional<QList<QString>> tags;
    std::map<QString, Inner> byName;
    std::optional<Colour> colour;
    VANTREL_RECORD(Sample, VANTREL_FIELD("name", name), VANTREL_FIELD("count", count), VANTREL_FIELD("ratio", ratio),
        VANTREL_FIELD("flag", flag), VANTREL_FIELD("anything", anything), VANTREL_FIELD("maybe", maybe),
        VANTREL_FIELD("free", free), VANTREL_FIELD("tags", tags), VANTREL_FIELD("byName", byName),
        VANTREL_FIELD("colour", colour))
};

struct Empty
{
    VANTREL_EMPTY_RECORD(Empty)
};

const char *base = R"({"name":"n","ratio":1,"flag":true,"anything":null,"free":{},"byName":{}})";

AnyCodable with(const char *key, const char *json)
{
    auto object = Json::parse(QByteArrayView(base))->asObject();
    if (json)
        object.insert_or_assign(QString::fromUtf8(key), *Json::parse(QByteArrayView(json)));
    else
        object.erase(QString::fromUtf8(key));
    return AnyCodable(object);
}

} // namespace

VANTREL_STRING_ENUM(Colour, { Colour::red, "red" }, { Colour::darkBlue, "DARK_BLUE" })

TEST(RecordCoding, TableOfRules)
{
    struct Case
    {
        const char *what;
        const char *key;
        const char *json; // nullptr removes the key
        bool decodes;
        DecodingError::Kind kind = DecodingError::Kind::DataCorrupted;
    };
    using K = DecodingError::Kind;
    const Case cases[] = {
        { "base decodes", "extra", "1", true },
        { "required missing", "name", nullptr, false, K::KeyNotFound },
        { "required null", "name", "null", false, K::ValueNotFound },
        { "required JSON value accepts null", "anything", "null", true },
        { "required JSON value missing", "anything", nullptr, false, K::KeyNotFound },
        { "optional null is absent", "count", "null", true },
        { "optional wrong kind fails", "count", "\"7\"", false, K::TypeMismatch },
        { "fractional integer fails", "count", "7.5", false, K::TypeMismatch },
        { "whole fraction accepted", "count", "7.0", true },
        { "number for boolean fails", "flag", "1", false, K::TypeMismatch },
        { "integer for number accepted", "ratio", "3", true },
        { "string for number fails", "ratio", "\"3\"", false, K::TypeMismatch },
        { "array for object fails", "free", "[]", false, K::TypeMismatch },
        { "array element of wrong kind", "tags", "[\"a\",1]", false, K::TypeMismatch },
        { "null array element", "tags", "[\"a\",null]", false, K::ValueNotFound },
        { "nested record failure", "byName", "{\"k\":{}}", false, K::KeyNotFound },
        { "known enum", "colour", "\"DARK_BLUE\"", true },
        { "unknown enum", "colour", "\"dark_blue\"", false, K::DataCorrupted },
        { "keys are case sensitive", "Name", "\"x\"", true },
    };
    for (const auto &c : cases) {
        DecodingError error;
        const auto record = decode<Sample>(with(c.key, c.json), &error);
        EXPECT_EQ(record.has_value(), c.decodes) << c.what << ": " << error.description().toStdString();
        if (!c.decodes) {
            EXPECT_EQ(error.kind, c.kind) << c.what;
        }
    }
}

TEST(RecordCoding, ErrorsCarryTheCodingPath)
{
    DecodingError error;
    EXPECT_FALSE(decode<Sample>(with("byName", R"({"k":{"n":"x"}})"), &error));
    EXPECT_EQ(error.path, QStringLiteral("byName.k.n"));
    EXPECT_FALSE(decode<Sample>(with("tags", R"(["a",2])"), &error));
    EXPECT_EQ(error.path, QStringLiteral("tags[1]"));
}

TEST(RecordCoding, OptionalMembersAreOmittedAndUnknownKeysDropped)
{
    const auto record = decode<Sample>(with("unknown", "42"));
    ASSERT_TRUE(record);
    const AnyCodable written = record->toJson();
    EXPECT_FALSE(written.find(QStringLiteral("unknown")));
    EXPECT_FALSE(written.find(QStringLiteral("count")));
    EXPECT_FALSE(written.find(QStringLiteral("maybe")));
    ASSERT_TRUE(written.find(QStringLiteral("anything")));
    EXPECT_TRUE(written.find(QStringLiteral("anything"))->isNull());
    EXPECT_EQ(decode<Sample>(written)->toJson(), written);

    Sample full { QStringLiteral("n"), 3, 0.5, false, AnyCodable(1), AnyCodable("m"), {},
        QList<QString> { QStringLiteral("t") }, { { QStringLiteral("k"), Inner { 9 } } }, Colour::darkBlue };
    const AnyCodable encoded = full.toJson();
    EXPECT_EQ(*encoded.find(QStringLiteral("colour")), AnyCodable("DARK_BLUE"));
    const auto back = Sample::fromJson(encoded);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->byName.at(QStringLiteral("k")).n, 9);
    EXPECT_EQ(back->count, 3);
}

TEST(RecordCoding, EmptyRecordReadsAnythingAndWritesEmptyObject)
{
    for (const char *json : { "{}", "[]", "null", "7" })
        EXPECT_TRUE(decode<Empty>(*Json::parse(QByteArrayView(json)))) << json;
    EXPECT_EQ(*Json::serialize(Empty {}.toJson()), QByteArray("{}"));
}

TEST(GatewayFrame, DecodesEachKind)
{
    auto frame
        = GatewayFrame::fromJsonText(R"({"type":"event","event":"tick","payload":{"ts":5},"seq":7,"extra":true})");
    ASSERT_TRUE(frame && frame->event());
    EXPECT_EQ(frame->event()->seq, 7);
    EXPECT_FALSE(frame->toJson().find(QStringLiteral("extra")));

    frame = GatewayFrame::fromJsonText(R"({"type":"res","id":"1","ok":true,"payload":null})");
    ASSERT_TRUE(frame && frame->res());
    EXPECT_FALSE(frame->res()->payload);

    // A known kind that breaks its record fails; it never becomes unknown.
    EXPECT_FALSE(GatewayFrame::fromJsonText(R"({"type":"res","id":"1"})"));
    EXPECT_FALSE(GatewayFrame::fromJsonText(R"({"type":"event","event":"x","seq":7.5})"));
    EXPECT_FALSE(GatewayFrame::fromJsonText(R"({"type":"event","event":"x","seq":"7"})"));
    EXPECT_TRUE(GatewayFrame::fromJsonText(R"({"type":"event","event":"x","seq":null})"));
    EXPECT_FALSE(GatewayFrame::fromJsonText(R"({"x":1})"));
    EXPECT_FALSE(GatewayFrame::fromJsonText(R"({"type":5})"));
    EXPECT_FALSE(GatewayFrame::fromJsonText(R"([1])"));
    EXPECT_FALSE(GatewayFrame::fromJsonText("not json"));

    frame = GatewayFrame::fromJsonText(R"({"type":"hello","x":1})");
    ASSERT_TRUE(frame && frame->unknown());
    EXPECT_EQ(frame->unknown()->type, QStringLiteral("hello"));
    EXPECT_EQ(*Json::serialize(frame->toJson()), QByteArray(R"({"type":"hello","x":1})"));
    EXPECT_EQ(*Json::serialize(GatewayFrame(UnknownFrame { QStringLiteral("x"), {} }).toJson()), QByteArray("{}"));
}

TEST(GatewayFrame, RequestWithoutParamsOmitsTheKey)
{
    const RequestFrame request { QStringLiteral("req"), QStringLiteral("A"), QStringLiteral("health"), std::nullopt };
    EXPECT_EQ(encodeJson(request), QByteArray(R"({"id":"A","method":"health","type":"req"})"));
}

TEST(GatewayFrame, ErrorCodeRawStrings)
{
    EXPECT_EQ(enumFromRaw<ErrorCode>(QStringLiteral("UNAVAILABLE")), ErrorCode::unavailable);
    EXPECT_FALSE(enumFromRaw<ErrorCode>(QStringLiteral("unavailable")));
    EXPECT_EQ(rawValue(ErrorCode::notLinked), QStringLiteral("NOT_LINKED"));
}

TEST(HelloOk, DecodesSnapshotAndPresence)
{
    const char *hello = R"({"type":"hello-ok","protocol":3,"server":{"version":"1"},"features":{},
        "snapshot":{"presence":[{"ts":1},{"ts":2,"host":"h","roles":["operator"],"future":1}],"health":null,
                    "stateVersion":{"presence":1,"health":2},"uptimeMs":10,"sessionDefaults":{"mainKey":"main"}},
        "policy":{"tickIntervalMs":30000}})";
    DecodingError error;
    const auto ok = decodeJson<HelloOk>(QByteArrayView(hello), &error);
    ASSERT_TRUE(ok) << error.description().toStdString();
    EXPECT_EQ(ok->_protocol, 3);
    EXPECT_EQ(ok->snapshot.presence.size(), 2);
    EXPECT_EQ(ok->snapshot.presence[1].host, QStringLiteral("h"));
    EXPECT_TRUE(ok->snapshot.health.isNull());
    EXPECT_FALSE(ok->canvashosturl);
    const AnyCodable written = ok->toJson();
    EXPECT_FALSE(written.find(QStringLiteral("canvasHostUrl")));
    EXPECT_FALSE(written.find(QStringLiteral("auth")));

    struct Broken
    {
        const char *what;
        const char *from;
        const char *to;
    };
    const Broken broken[] = {
        { "presence missing", R"("presence":[{"ts":1},{"ts":2,"host":"h","roles":["operator"],"future":1}],)", "" },
        { "health missing", R"("health":null,)", "" },
        { "policy missing", R"(,
        "policy":{"tickIntervalMs":30000})",
            "" },
        { "entry without ts", R"({"ts":1})", R"({"host":"x"})" },
    };
    for (const auto &b : broken) {
        QByteArray text(hello);
        ASSERT_TRUE(text.contains(b.from)) << b.what;
        text.replace(b.from, b.to);
        EXPECT_FALSE(decodeJson<HelloOk>(text)) << b.what;
    }
}
