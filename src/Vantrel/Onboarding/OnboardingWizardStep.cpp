#include "OnboardingWizardStep.h"

#include "VantrelProtocol/Json.h"

#include <QHash>

#include <cmath>

namespace vantrel {

using protocol::AnyCodable;
using namespace Qt::Literals::StringLiterals;

OnboardingWizardStepKind onboardingWizardStepKind(const protocol::WizardStep &step)
{
    static const std::pair<QLatin1String, OnboardingWizardStepKind> kinds[] = {
        { QLatin1String("note"), OnboardingWizardStepKind::note },
        { QLatin1String("text"), OnboardingWizardStepKind::text },
        { QLatin1String("confirm"), OnboardingWizardStepKind::confirm },
        { QLatin1String("select"), OnboardingWizardStepKind::select },
        { QLatin1String("multiselect"), OnboardingWizardStepKind::multiselect },
        { QLatin1String("progress"), OnboardingWizardStepKind::progress },
        { QLatin1String("action"), OnboardingWizardStepKind::action },
    };
    const QString type = protocol::wizardStepType(step);
    for (const auto &[name, kind] : kinds) {
        if (type == name)
            return kind;
    }
    return OnboardingWizardStepKind::unsupported;
}

namespace {

// protocol::anyCodableEqual as keys: an option and an element are equal exactly when a key of
// the option's side is among the keys of the element's side. Texts equal texts, integers
// integers, floating numbers floating numbers (0 and -0 alike, NaN never), flags flags; a
// text also equals a number written as that text. Integers never equal floating numbers.
enum class KeySide { option, element };

QStringList equalityKeys(const std::optional<AnyCodable> &value, KeySide side)
{
    const std::optional<AnyCodable> kind = value ? value->jsonKindValue() : std::nullopt;
    if (!kind)
        return {};
    const bool option = side == KeySide::option;
    switch (kind->kind()) {
    case AnyCodable::Kind::String: {
        const QString text = kind->asString();
        return option ? QStringList { u"s:"_s + text } : QStringList { u"s:"_s + text, u"n:"_s + text };
    }
    case AnyCodable::Kind::Integer: {
        const QString number = QString::number(kind->asInteger());
        return { u"i:"_s + number, (option ? u"n:"_s : u"s:"_s) + number };
    }
    case AnyCodable::Kind::Double: {
        const double d = kind->asDouble();
        QStringList keys { (option ? u"n:"_s : u"s:"_s) + protocol::anyCodableString(*kind) };
        if (!std::isnan(d))
            keys.append(u"d:"_s + protocol::anyCodableString(AnyCodable(d == 0 ? 0.0 : d)));
        return keys;
    }
    case AnyCodable::Kind::Bool:
        return { kind->asBool() ? u"b:1"_s : u"b:0"_s };
    default:
        return {}; // nulls, lists and objects never match
    }
}

} // namespace

OnboardingWizardStepInput onboardingWizardInitialInput(const protocol::WizardStep &step)
{
    OnboardingWizardStepInput input;
    input.textValue = protocol::anyCodableString(step.initialvalue);
    input.confirmValue = protocol::anyCodableBool(step.initialvalue);
    const QList<protocol::WizardOption> options = protocol::parseWizardOptions(step.options);
    for (int i = 0; i < options.size(); ++i) {
        if (protocol::anyCodableEqual(options[i].value, step.initialvalue)) {
            input.selectedIndex = i;
            break;
        }
    }
    // Every option equal to some element: through an index of the options' values, since a
    // step may carry thousands of options and as many initial elements.
    const AnyCodable::Array initial = protocol::anyCodableArray(step.initialvalue);
    if (initial.empty())
        return input;
    QHash<QString, QList<int>> byKey;
    for (int i = 0; i < options.size(); ++i) {
        for (const QString &key : equalityKeys(options[i].value, KeySide::option))
            byKey[key].append(i);
    }
    for (const AnyCodable &element : initial) {
        for (const QString &key : equalityKeys(element, KeySide::element)) {
            for (const int i : byKey.value(key))
                input.selectedIndices.insert(i);
        }
    }
    return input;
}

AnyCodable onboardingWizardBridgeToLocal(const AnyCodable &value)
{
    const std::optional<QByteArray> text = protocol::Json::serialize(value);
    if (!text)
        return value;
    return protocol::Json::parse(*text).value_or(value);
}

namespace {

AnyCodable optionAnswer(const protocol::WizardOption &option)
{
    return option.value ? onboardingWizardBridgeToLocal(*option.value) : AnyCodable(option.label);
}

} // namespace

std::optional<AnyCodable> onboardingWizardAnswerValue(
    const protocol::WizardStep &step, const OnboardingWizardStepInput &input)
{
    switch (onboardingWizardStepKind(step)) {
    case OnboardingWizardStepKind::text:
        return AnyCodable(input.textValue);
    case OnboardingWizardStepKind::confirm:
        return AnyCodable(input.confirmValue);
    case OnboardingWizardStepKind::select: {
        const QList<protocol::WizardOption> options = protocol::parseWizardOptions(step.options);
        if (input.selectedIndex < 0 || input.selectedIndex >= options.size())
            return std::nullopt;
        return optionAnswer(options[input.selectedIndex]);
    }
    case OnboardingWizardStepKind::multiselect: {
        const QList<protocol::WizardOption> options = protocol::parseWizardOptions(step.options);
        AnyCodable::Array values;
        for (int i = 0; i < options.size(); ++i) {
            if (input.selectedIndices.contains(i))
                values.push_back(optionAnswer(options[i]));
        }
        return AnyCodable(std::move(values));
    }
    case OnboardingWizardStepKind::action:
        return AnyCodable(true);
    case OnboardingWizardStepKind::note:
    case OnboardingWizardStepKind::progress:
    case OnboardingWizardStepKind::unsupported:
        break;
    }
    return std::nullopt;
}

QString onboardingWizardButtonTitle(OnboardingWizardStepKind kind)
{
    return kind == OnboardingWizardStepKind::action ? QStringLiteral("Run") : QStringLiteral("Continue");
}

bool onboardingWizardButtonEnabled(OnboardingWizardStepKind kind, qsizetype optionCount, bool isSubmitting)
{
    if (isSubmitting)
        return false;
    const bool choice = kind == OnboardingWizardStepKind::select || kind == OnboardingWizardStepKind::multiselect;
    return !choice || optionCount > 0;
}

OnboardingWizardCard onboardingWizardCard(const OnboardingWizardCardInputs &inputs)
{
    OnboardingWizardCard card;
    if (inputs.errorMessage) {
        card.kind = OnboardingWizardCard::Kind::failed;
        card.error = *inputs.errorMessage;
        card.offersRetry = true;
    } else if (inputs.isStarting) {
        card.kind = OnboardingWizardCard::Kind::starting;
    } else if (inputs.currentStep) {
        card.kind = OnboardingWizardCard::Kind::showingStep;
        card.step = inputs.currentStep;
    } else if (inputs.status == QStringLiteral("done")) {
        card.kind = OnboardingWizardCard::Kind::complete;
    } else {
        card.kind = OnboardingWizardCard::Kind::waiting;
        // Ended without "done" (cancelled, an error without text, ...): nothing will come.
        card.offersRetry = inputs.localMode && !inputs.sessionId && inputs.status.has_value();
    }
    return card;
}

} // namespace vantrel
