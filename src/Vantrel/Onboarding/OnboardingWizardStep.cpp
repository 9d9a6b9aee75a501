#include "OnboardingWizardStep.h"

#include "VantrelProtocol/Json.h"

namespace vantrel {

using protocol::AnyCodable;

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
    const AnyCodable::Array initial = protocol::anyCodableArray(step.initialvalue);
    for (int i = 0; i < options.size(); ++i) {
        for (const AnyCodable &element : initial) {
            if (protocol::anyCodableEqual(options[i].value, element)) {
                input.selectedIndices.insert(i);
                break;
            }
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
