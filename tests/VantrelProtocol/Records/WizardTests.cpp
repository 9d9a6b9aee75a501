#include "VantrelProtocol/WizardHelpers.h"

#include <gtest/gtest.h>

using namespace vantrel::protocol;

namespace {

AnyCodable json(const char *text)
{
    const auto value = Json::parse(QByteArrayView(text));
    EXPECT_TRUE(value) << text;
    return value.value_or(AnyCodable());
}

AnyCodable::Object object(const char *text)
{
    return json(text).asObject();
}

} // namespace

TEST(WizardRecords, ResultsCarryTheStepAsAFreeObject)
{
    // A step that does not fit WizardStep does not fail the result around it.
    const auto start = decodeJson<WizardStartResult>(
        R"({"sessionId":"s1","done":false,"step":{"id":"x","sensitive":"yes"},"status":"running"})");
    ASSERT_TRUE(start);
    EXPECT_EQ(start->sessionid, QStringLiteral("s1"));
    ASSERT_TRUE(start->step);
    EXPECT_FALSE(decodeWizardStep(start->step));

    struct Case
    {
        const char *what;
        bool decodes;
        bool (*decode)(const char *);
        const char *json;
    };
    auto next = [](const char *j) { return decodeJson<WizardNextResult>(j).has_value(); };
    auto started = [](const char *j) { return decodeJson<WizardStartResult>(j).has_value(); };
    auto status = [](const char *j) { return decodeJson<WizardStatusResult>(j).has_value(); };
    auto step = [](const char *j) { return decodeJson<WizardStep>(j).has_value(); };
    const Case cases[] = {
        { "next with done only", true, next, R"({"done":true})" },
        { "next without done", false, next, R"({"step":{}})" },
        { "next with a step that is not an object", false, next, R"({"done":false,"step":[]})" },
        { "start without sessionId", false, started, R"({"done":false})" },
        { "status as a number", true, status, R"({"status":3})" },
        { "status as an object", true, status, R"({"status":{}})" },
        { "status null", true, status, R"({"status":null})" },
        { "status missing", false, status, R"({"error":"x"})" },
        { "step with id and type", true, step, R"({"id":"a","type":"note"})" },
        { "step with numeric type", true, step, R"({"id":"a","type":5})" },
        { "step with null type", true, step, R"({"id":"a","type":null})" },
        { "step without type", false, step, R"({"id":"a"})" },
        { "step with options not objects", false, step, R"({"id":"a","type":"select","options":["x"]})" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.decode(c.json), c.decodes) << c.what;

    const auto nullStatus = decodeJson<WizardStatusResult>(R"({"status":null})");
    ASSERT_TRUE(nullStatus);
    EXPECT_TRUE(nullStatus->status.isNull());
    EXPECT_FALSE(wizardStatusString(nullStatus->status));
}

TEST(WizardHelpers, DecodeStep)
{
    EXPECT_FALSE(decodeWizardStep(std::nullopt));
    const auto step = decodeWizardStep(object(R"({"id":"pick","type":"select","title":"Model",
        "options":[{"value":"a","label":"A"}],"initialValue":"a","sensitive":false,"future":{"x":1}})"));
    ASSERT_TRUE(step);
    EXPECT_EQ(step->id, QStringLiteral("pick"));
    EXPECT_EQ(wizardStepType(*step), QStringLiteral("select"));
    EXPECT_EQ(step->title, QStringLiteral("Model"));
    EXPECT_EQ(step->sensitive, false);
    ASSERT_TRUE(step->options);
    EXPECT_EQ(step->options->size(), 1);
    EXPECT_FALSE(step->placeholder);

    const auto minimal = decodeWizardStep(object(R"({"id":"n","type":" Note "})"));
    ASSERT_TRUE(minimal);
    EXPECT_FALSE(minimal->title || minimal->message || minimal->options || minimal->initialvalue || minimal->placeholder
        || minimal->sensitive || minimal->executor);
    EXPECT_EQ(wizardStepType(*minimal), QStringLiteral(" Note ")); // unchanged, not trimmed

    const auto numericType = decodeWizardStep(object(R"({"id":"n","type":5})"));
    ASSERT_TRUE(numericType);
    EXPECT_EQ(wizardStepType(*numericType), QString());

    // Generic values inside a step count as what they write as.
    AnyCodable::Object generic;
    generic.emplace(QStringLiteral("id"), AnyCodable::fromVariant(QVariant(QStringLiteral("g"))));
    generic.emplace(QStringLiteral("type"), AnyCodable("text"));
    const auto fromGeneric = decodeWizardStep(generic);
    ASSERT_TRUE(fromGeneric);
    EXPECT_EQ(fromGeneric->id, QStringLiteral("g"));
}

TEST(WizardHelpers, ParseOptions)
{
    EXPECT_TRUE(parseWizardOptions(std::nullopt).isEmpty());
    const auto options = parseWizardOptions(QList<AnyCodable::Object> {
        object("{}"),
        object(R"({"value":null,"label":3,"hint":false})"),
        object(R"({"value":{"k":1},"label":"Keep","hint":"why"})"),
    });
    ASSERT_EQ(options.size(), 3);
    EXPECT_FALSE(options[0].value);
    EXPECT_EQ(options[0].label, QString());
    EXPECT_FALSE(options[0].hint);
    ASSERT_TRUE(options[1].value);
    EXPECT_TRUE(options[1].value->isNull());
    EXPECT_EQ(options[1].label, QString());
    EXPECT_FALSE(options[1].hint);
    EXPECT_EQ(options[2].value, json(R"({"k":1})"));
    EXPECT_EQ(options[2].label, QStringLiteral("Keep"));
    EXPECT_EQ(options[2].hint, QStringLiteral("why"));
}

TEST(WizardHelpers, StatusString)
{
    EXPECT_EQ(wizardStatusString(AnyCodable(" Done\n")), QStringLiteral("done"));
    EXPECT_EQ(wizardStatusString(AnyCodable(QStringLiteral("\u00a0CANCELLED\u2028"))), QStringLiteral("cancelled"));
    EXPECT_FALSE(wizardStatusString(AnyCodable(1)));
    EXPECT_FALSE(wizardStatusString(std::nullopt));
    EXPECT_FALSE(wizardStatusString(json("{}")));
}

TEST(WizardHelpers, StringOfValues)
{
    const std::pair<std::optional<AnyCodable>, const char *> cases[] = {
        { std::nullopt, "" },
        { AnyCodable(), "" },
        { json("[1]"), "" },
        { json("{}"), "" },
        { AnyCodable(true), "true" },
        { AnyCodable(false), "false" },
        { AnyCodable(42), "42" },
        { AnyCodable(qint64(-9007199254740993)), "-9007199254740993" },
        { AnyCodable(2.0), "2.0" },
        { AnyCodable(0.5), "0.5" },
        { AnyCodable(-0.1), "-0.1" },
        { AnyCodable(0.1 + 0.2), "0.30000000000000004" },
        { AnyCodable("as is "), "as is " },
    };
    for (const auto &[value, expected] : cases)
        EXPECT_EQ(anyCodableString(value), QString::fromUtf8(expected)) << expected;
}

TEST(WizardHelpers, BoolOfValues)
{
    const std::pair<std::optional<AnyCodable>, bool> cases[] = {
        { std::nullopt, false },
        { AnyCodable(), false },
        { AnyCodable(true), true },
        { AnyCodable(false), false },
        { AnyCodable(0), false },
        { AnyCodable(-3), true },
        { AnyCodable(0.0), false },
        { AnyCodable(0.1), true },
        { AnyCodable("  YES "), true },
        { AnyCodable("1"), true },
        { AnyCodable("True"), true },
        { AnyCodable("on"), false },
        { AnyCodable("0"), false },
        { json("[true]"), false },
        { json(R"({"a":true})"), false },
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(anyCodableBool(cases[i].first), cases[i].second) << "case " << i;
}

TEST(WizardHelpers, ArrayOfValues)
{
    EXPECT_TRUE(anyCodableArray(std::nullopt).empty());
    EXPECT_TRUE(anyCodableArray(AnyCodable("a,b")).empty());
    EXPECT_TRUE(anyCodableArray(json("{}")).empty());
    const auto elements = anyCodableArray(json(R"(["a",2,null])"));
    ASSERT_EQ(elements.size(), 3u);
    EXPECT_EQ(elements[0], AnyCodable("a"));
    EXPECT_EQ(elements[1], AnyCodable(2));
    EXPECT_TRUE(elements[2].isNull());

    // A generic list: booleans become booleans, other elements stay as they are.
    const auto generic
        = anyCodableArray(AnyCodable::fromVariant(QVariantList { QVariant(true), QVariant(QStringLiteral("x")) }));
    ASSERT_EQ(generic.size(), 2u);
    EXPECT_TRUE(generic[0].isBool());
    EXPECT_EQ(anyCodableString(generic[1]), QStringLiteral("x"));
}

TEST(WizardHelpers, LooseEquality)
{
    struct Case
    {
        std::optional<AnyCodable> a;
        std::optional<AnyCodable> b;
        bool equal;
    };
    const Case cases[] = {
        { std::nullopt, std::nullopt, false },
        { AnyCodable("x"), std::nullopt, false },
        { AnyCodable("x"), AnyCodable("x"), true },
        { AnyCodable("5"), AnyCodable(5), true },
        { AnyCodable(5), AnyCodable("5"), true },
        { AnyCodable(5), AnyCodable(5.0), false },
        { AnyCodable(5), AnyCodable(5), true },
        { AnyCodable(0.5), AnyCodable(0.5), true },
        { AnyCodable("0.5"), AnyCodable(0.5), true },
        { AnyCodable(0.5), AnyCodable("0.5"), true },
        { AnyCodable("1"), AnyCodable(1.0), false },
        { AnyCodable("1.0"), AnyCodable(1.0), true },
        { AnyCodable(true), AnyCodable("true"), false },
        { AnyCodable(true), AnyCodable(true), true },
        { AnyCodable(true), AnyCodable(1), false },
        { AnyCodable(), AnyCodable(), false },
        { json("[1]"), json("[1]"), false },
        { json("{}"), json("{}"), false },
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(anyCodableEqual(cases[i].a, cases[i].b), cases[i].equal) << "case " << i;
}

TEST(WizardHelpers, InitialSelectionOfAStep)
{
    // How the onboarding flow picks the starting options of select and multiselect steps.
    const auto step = decodeWizardStep(object(R"({"id":"s","type":"multiselect",
        "options":[{"value":1,"label":"one"},{"value":"2","label":"two"},{"value":3,"label":"three"}],
        "initialValue":["1",2]})"));
    ASSERT_TRUE(step);
    const auto options = parseWizardOptions(step->options);
    const auto initial = anyCodableArray(step->initialvalue);
    QStringList chosen;
    for (const auto &option : options) {
        for (const auto &value : initial) {
            if (anyCodableEqual(option.value, value))
                chosen.append(option.label);
        }
    }
    EXPECT_EQ(chosen, (QStringList { QStringLiteral("one"), QStringLiteral("two") }));
}
