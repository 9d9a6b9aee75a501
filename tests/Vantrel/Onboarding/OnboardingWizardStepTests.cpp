// One wizard step's logic: kinds, the first input state, the answer value, the button, and what
// the wizard card shows for the model's fields.
#include "Vantrel/Onboarding/OnboardingWizardStep.h"
#include "VantrelProtocol/Json.h"

#include <gtest/gtest.h>

using namespace vantrel;
using protocol::AnyCodable;

namespace {

protocol::WizardStep wizardStepFrom(const char *json)
{
    const auto value = protocol::Json::parse(QByteArray(json));
    EXPECT_TRUE(value && value->isObject()) << json;
    const auto step = protocol::decodeWizardStep(value->asObject());
    EXPECT_TRUE(step) << json;
    return step.value_or(protocol::WizardStep {});
}

AnyCodable json(const char *text)
{
    return protocol::Json::parse(QByteArray(text)).value_or(AnyCodable());
}

} // namespace

TEST(OnboardingWizardStep, Kinds)
{
    const struct
    {
        const char *type;
        OnboardingWizardStepKind kind;
    } cases[] = {
        { R"("note")", OnboardingWizardStepKind::note },
        { R"("text")", OnboardingWizardStepKind::text },
        { R"("confirm")", OnboardingWizardStepKind::confirm },
        { R"("select")", OnboardingWizardStepKind::select },
        { R"("multiselect")", OnboardingWizardStepKind::multiselect },
        { R"("progress")", OnboardingWizardStepKind::progress },
        { R"("action")", OnboardingWizardStepKind::action },
        { R"("Text")", OnboardingWizardStepKind::unsupported },
        { R"(" note")", OnboardingWizardStepKind::unsupported },
        { R"("")", OnboardingWizardStepKind::unsupported },
        { R"(5)", OnboardingWizardStepKind::unsupported },
    };
    for (const auto &c : cases) {
        const QByteArray step = QByteArray(R"({"id":"a","type":)") + c.type + '}';
        EXPECT_EQ(onboardingWizardStepKind(wizardStepFrom(step.constData())), c.kind) << c.type;
    }
}

TEST(OnboardingWizardStep, InitialInput)
{
    const struct
    {
        const char *step;
        QString text;
        bool confirm;
        int selected;
        QSet<int> ticked;
    } cases[] = {
        { R"({"id":"a","type":"text","initialValue":5})", QStringLiteral("5"), true, 0, {} },
        { R"({"id":"a","type":"text","initialValue":true})", QStringLiteral("true"), true, 0, {} },
        { R"({"id":"a","type":"text"})", QString(), false, 0, {} },
        { R"({"id":"a","type":"confirm","initialValue":"  YES "})", QStringLiteral("  YES "), true, 0, {} },
        { R"({"id":"a","type":"confirm","initialValue":"no"})", QStringLiteral("no"), false, 0, {} },
        { R"({"id":"a","type":"confirm","initialValue":0})", QStringLiteral("0"), false, 0, {} },
        // Text 2 matches the number 2, and the other way round; true matches neither "true" nor 1.
        { R"({"id":"a","type":"select","initialValue":"2","options":[{"value":1},{"value":2}]})", QStringLiteral("2"),
            false, 1, {} },
        { R"({"id":"a","type":"select","initialValue":2,"options":[{"value":"1"},{"value":"2"}]})", QStringLiteral("2"),
            true, 1, {} },
        { R"({"id":"a","type":"select","initialValue":"2.5","options":[{"value":1},{"value":2.5}]})",
            QStringLiteral("2.5"), false, 1, {} },
        { R"({"id":"a","type":"select","initialValue":true,"options":[{"value":"x"},{"value":"true"},{"value":1}]})",
            QStringLiteral("true"), true, 0, {} },
        { R"({"id":"a","type":"select","initialValue":"zz","options":[{"value":"x"},{"value":"y"}]})",
            QStringLiteral("zz"), false, 0, {} },
        // An option without a value never matches.
        { R"({"id":"a","type":"select","initialValue":"x","options":[{"label":"x"},{"value":"x"}]})",
            QStringLiteral("x"), false, 1, {} },
        { R"({"id":"a","type":"multiselect","initialValue":["c","a"],"options":[{"value":"a"},{"value":"b"},{"value":"c"}]})",
            QString(), false, 0, { 0, 2 } },
        // A single value instead of an array ticks nothing.
        { R"({"id":"a","type":"multiselect","initialValue":"a","options":[{"value":"a"}]})", QStringLiteral("a"), false,
            0, {} },
    };
    for (const auto &c : cases) {
        const OnboardingWizardStepInput input = onboardingWizardInitialInput(wizardStepFrom(c.step));
        EXPECT_EQ(input.textValue, c.text) << c.step;
        EXPECT_EQ(input.confirmValue, c.confirm) << c.step;
        EXPECT_EQ(input.selectedIndex, c.selected) << c.step;
        EXPECT_EQ(input.selectedIndices, c.ticked) << c.step;
    }
}

TEST(OnboardingWizardStep, TickedOptionsAreThoseEqualToAnInitialElement)
{
    // Every pairing of mixed values: the options ticked are exactly those the wizard's value
    // equality finds among the initial elements, one element at a time.
    const QList<AnyCodable> pool { AnyCodable(QStringLiteral("1")), AnyCodable(QStringLiteral("1.0")),
        AnyCodable(QStringLiteral("nan")), AnyCodable(QStringLiteral("true")), AnyCodable(QStringLiteral("-0.0")),
        AnyCodable(qint64(1)), AnyCodable(qint64(-7)), AnyCodable(1.0), AnyCodable(0.0), AnyCodable(-0.0),
        AnyCodable(std::nan("")), AnyCodable(2.5), AnyCodable(1e300), AnyCodable(true), AnyCodable(false), AnyCodable(),
        AnyCodable(AnyCodable::Array { AnyCodable(qint64(1)) }),
        AnyCodable(AnyCodable::Object { { QStringLiteral("k"), AnyCodable(qint64(1)) } }),
        AnyCodable::fromVariant(QVariant(int(1))), AnyCodable::fromVariant(QVariant(QStringLiteral("2.5"))) };
    for (const AnyCodable &element : pool) {
        protocol::WizardStep step;
        step.id = QStringLiteral("a");
        step.type = AnyCodable(QStringLiteral("multiselect"));
        QList<AnyCodable::Object> options;
        for (const AnyCodable &value : pool)
            options.append(AnyCodable::Object { { QStringLiteral("value"), value } });
        options.append(AnyCodable::Object { { QStringLiteral("label"), QStringLiteral("no value") } });
        step.options = options;
        step.initialvalue = AnyCodable(AnyCodable::Array { element });
        QSet<int> expected;
        for (int i = 0; i < pool.size(); ++i) {
            if (protocol::anyCodableEqual(pool[i], element))
                expected.insert(i);
        }
        EXPECT_EQ(onboardingWizardInitialInput(step).selectedIndices, expected)
            << protocol::Json::serialize(element).value_or("?").constData();
    }
}

TEST(OnboardingWizardStep, AnswerValues)
{
    const struct
    {
        const char *step;
        OnboardingWizardStepInput input;
        std::optional<const char *> answer; // JSON, absent for no value
    } cases[] = {
        { R"({"id":"a","type":"note"})", {}, std::nullopt },
        { R"({"id":"a","type":"progress"})", {}, std::nullopt },
        { R"({"id":"a","type":"Text"})", {}, std::nullopt },
        { R"({"id":"a","type":"action"})", {}, "true" },
        { R"({"id":"a","type":"text"})", { QStringLiteral(" typed "), false, 0, {} }, R"(" typed ")" },
        { R"({"id":"a","type":"text"})", {}, R"("")" },
        { R"({"id":"a","type":"confirm"})", { {}, true, 0, {} }, "true" },
        { R"({"id":"a","type":"confirm"})", {}, "false" },
        { R"({"id":"a","type":"select","options":[{"value":"x","label":"X"},{"value":{"k":[1,2]},"label":"O"}]})",
            { {}, false, 1, {} }, R"({"k":[1,2]})" },
        // Labels only: the label is the answer; a present null is answered as null.
        { R"({"id":"a","type":"select","options":[{"label":"First"},{"label":"Second"}]})", { {}, false, 1, {} },
            R"("Second")" },
        { R"({"id":"a","type":"select","options":[{"value":null,"label":"None"}]})", {}, "null" },
        // A choice outside the list (a re-sent step with fewer options) answers nothing.
        { R"({"id":"a","type":"select","options":[{"value":"x"}]})", { {}, false, 3, {} }, std::nullopt },
        { R"({"id":"a","type":"select","options":[{"value":"x"}]})", { {}, false, -1, {} }, std::nullopt },
        { R"({"id":"a","type":"multiselect","options":[{"value":"a"},{"value":"b"},{"value":"c"}]})",
            { {}, false, 0, { 2, 0 } }, R"(["a","c"])" },
        { R"({"id":"a","type":"multiselect","options":[{"label":"A"},{"label":"B"}]})", { {}, false, 0, { 0, 1 } },
            R"(["A","B"])" },
        { R"({"id":"a","type":"multiselect","options":[{"value":"a"}]})", {}, "[]" },
    };
    for (const auto &c : cases) {
        const auto answer = onboardingWizardAnswerValue(wizardStepFrom(c.step), c.input);
        ASSERT_EQ(answer.has_value(), c.answer.has_value()) << c.step;
        if (c.answer) {
            EXPECT_EQ(*answer, json(*c.answer)) << c.step;
        }
    }
}

TEST(OnboardingWizardStep, Button)
{
    using K = OnboardingWizardStepKind;
    EXPECT_EQ(onboardingWizardButtonTitle(K::action), QStringLiteral("Run"));
    for (K kind : { K::note, K::text, K::confirm, K::select, K::multiselect, K::progress, K::unsupported })
        EXPECT_EQ(onboardingWizardButtonTitle(kind), QStringLiteral("Continue"));
    const struct
    {
        K kind;
        qsizetype options;
        bool submitting;
        bool enabled;
    } cases[] = {
        { K::note, 0, false, true },
        { K::progress, 0, false, true },
        { K::unsupported, 0, false, true },
        { K::select, 0, false, false },
        { K::multiselect, 0, false, false },
        { K::select, 2, false, true },
        { K::select, 2, true, false },
        { K::text, 0, true, false },
        { K::action, 0, true, false },
    };
    for (const auto &c : cases)
        EXPECT_EQ(onboardingWizardButtonEnabled(c.kind, c.options, c.submitting), c.enabled) << int(c.kind);
}

TEST(OnboardingWizardStep, BridgeToLocalRoundTripsThroughJson)
{
    EXPECT_EQ(onboardingWizardBridgeToLocal(json(R"({"a":[1,"b",null]})")), json(R"({"a":[1,"b",null]})"));
}

TEST(OnboardingWizardStep, CardStates)
{
    using Kind = OnboardingWizardCard::Kind;
    const protocol::WizardStep step = wizardStepFrom(R"({"id":"s","type":"note"})");
    const QString sid = QStringLiteral("sess");
    const struct
    {
        OnboardingWizardCardInputs in;
        Kind kind;
        bool retry;
    } cases[] = {
        // The error wins over a step and a start.
        { { sid, step, QStringLiteral("running"), QStringLiteral("boom"), true }, Kind::failed, true },
        { { sid, step, QStringLiteral("running"), std::nullopt, true }, Kind::starting, false },
        { { sid, step, QStringLiteral("running"), std::nullopt, false }, Kind::showingStep, false },
        { { sid, std::nullopt, QStringLiteral("done"), std::nullopt, false }, Kind::complete, false },
        { { std::nullopt, std::nullopt, std::nullopt, std::nullopt, false }, Kind::waiting, false },
        { { sid, std::nullopt, QStringLiteral("running"), std::nullopt, false }, Kind::waiting, false },
        // Ended without "done": Retry, so the page never strands the user.
        { { std::nullopt, std::nullopt, QStringLiteral("cancelled"), std::nullopt, false }, Kind::waiting, true },
        { { std::nullopt, std::nullopt, QStringLiteral("error"), std::nullopt, false }, Kind::waiting, true },
        { { std::nullopt, std::nullopt, QStringLiteral("unknown"), std::nullopt, false }, Kind::waiting, true },
        { { std::nullopt, std::nullopt, QStringLiteral("cancelled"), std::nullopt, false, false }, Kind::waiting,
            false },
        { { std::nullopt, std::nullopt, QStringLiteral("Done"), std::nullopt, false }, Kind::waiting, true },
    };
    for (const auto &c : cases) {
        const OnboardingWizardCard card = onboardingWizardCard(c.in);
        EXPECT_EQ(card.kind, c.kind) << c.in.status.value_or(QStringLiteral("-")).toStdString();
        EXPECT_EQ(card.offersRetry, c.retry) << c.in.status.value_or(QStringLiteral("-")).toStdString();
    }
}
