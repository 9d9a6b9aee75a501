#pragma once
// The logic of one wizard step on screen, apart from its widgets: the kind of step, the first
// state of its inputs, the answer value the inputs make, the button; and what the wizard card
// shows for the model's fields. Plain code, main thread or any.

#include "VantrelProtocol/WizardHelpers.h"

#include <QSet>

#include <optional>

namespace vantrel {

enum class OnboardingWizardStepKind { note, text, confirm, select, multiselect, progress, action, unsupported };

// The step's type compared exactly (case and blanks count); anything else is unsupported.
OnboardingWizardStepKind onboardingWizardStepKind(const protocol::WizardStep &step);

// What the user edits on a step. Seeded once per step id; kept while the same id is shown.
struct OnboardingWizardStepInput
{
    QString textValue;
    bool confirmValue = false;
    int selectedIndex = 0;
    QSet<int> selectedIndices;

    friend bool operator==(const OnboardingWizardStepInput &, const OnboardingWizardStepInput &) = default;
};

// The first state of the inputs: the initial value as text, as a switch, the first option equal
// to it (else 0), and the options equal to any element of an initial array.
OnboardingWizardStepInput onboardingWizardInitialInput(const protocol::WizardStep &step);

// The answer the button hands over: none for note, progress and unsupported steps and for a
// choice outside the list; the text as typed; the switch; the chosen option's value (its label
// when it has none); the ticked options in option order; true for an action.
std::optional<protocol::AnyCodable> onboardingWizardAnswerValue(
    const protocol::WizardStep &step, const OnboardingWizardStepInput &input);

// "Run" for an action step, else "Continue".
QString onboardingWizardButtonTitle(OnboardingWizardStepKind kind);
// Disabled while submitting, and for a choice step without options.
bool onboardingWizardButtonEnabled(OnboardingWizardStepKind kind, qsizetype optionCount, bool isSubmitting);

// A value through its JSON text and back; the value unchanged when either way fails.
protocol::AnyCodable onboardingWizardBridgeToLocal(const protocol::AnyCodable &value);

// What the wizard card shows; the first rule that holds wins: an error, a start in flight, a
// step, "done", else waiting. Waiting after the wizard has ended without "done" (no session,
// no step, nothing starting) offers Retry, as the error does, so the page never strands.
struct OnboardingWizardCard
{
    enum class Kind { failed, starting, showingStep, complete, waiting };
    Kind kind = Kind::waiting;
    QString error;
    std::optional<protocol::WizardStep> step;
    bool offersRetry = false;
};

struct OnboardingWizardCardInputs
{
    std::optional<QString> sessionId;
    std::optional<protocol::WizardStep> currentStep;
    std::optional<QString> status;
    std::optional<QString> errorMessage;
    bool isStarting = false;
    // Only local mode runs the wizard; elsewhere waiting offers nothing.
    bool localMode = true;
};

OnboardingWizardCard onboardingWizardCard(const OnboardingWizardCardInputs &inputs);

} // namespace vantrel
