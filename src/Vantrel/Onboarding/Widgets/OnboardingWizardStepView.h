#pragma once
// One step of the gateway's setup wizard on screen: title, message, the input its kind needs
// (nothing, a text field masked when sensitive, a switch, single or multiple choice rows with
// hints, a spinner) and the Continue or Run button, which hands the answer value over. The
// inputs are seeded once per step id: the same step sent again keeps what the user entered.
// The keyboard focus stays with the view while an answer is sent (the button is disabled then)
// and goes to the next step's first control, never out to the window's other buttons.
// A step's answer may approve what the gateway asks for (a confirmation, a choice, Run), and a
// new step comes under the keys of the user who answered the one before: each step's controls
// take no key and no click until it has been shown in front for the guard's time
// (PromptFrontGuard, in place). Every text of the step is shown as plain text.

#include "Vantrel/Onboarding/OnboardingWizardStep.h"
#include "Vantrel/Support/Widgets/PromptFrontGuard.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <chrono>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace vantrel {

// A switch: a rounded track with a knob, checkable.
class OnboardingSwitch : public QAbstractButton
{
    Q_OBJECT
public:
    explicit OnboardingSwitch(QWidget *parent = nullptr);
    QSize sizeHint() const override { return { 38, 22 }; }

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A choice row: a mark (radio circle or check box), the label and an optional hint.
class OnboardingChoiceRow : public QAbstractButton
{
    Q_OBJECT
public:
    enum class Mark { radio, checkbox };
    OnboardingChoiceRow(Mark mark, const QString &label, const std::optional<QString> &hint, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    bool hasHint() const { return m_hint != nullptr; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Mark m_mark;
    QLabel *m_label;
    QLabel *m_hint = nullptr;
};

class OnboardingWizardStepView : public QWidget
{
    Q_OBJECT
public:
    // A zero `inputGuard` takes keys at once (tests of the view alone).
    explicit OnboardingWizardStepView(
        QWidget *parent = nullptr, std::chrono::milliseconds inputGuard = PromptFrontGuard::defaultInterval);

    // Shows the step; a new id seeds the inputs afresh, the same id keeps them.
    void setStep(const protocol::WizardStep &step, bool isSubmitting);
    const std::optional<protocol::WizardStep> &step() const { return m_step; }
    const OnboardingWizardStepInput &input() const { return m_input; }
    OnboardingWizardStepKind kind() const { return m_kind; }

    // The step's first control (its field, switch, first choice, else its button) takes the
    // keyboard focus; the view itself holds it when none can.
    void focusFirstControl();
    // Whether the keyboard focus is on this view or inside it.
    bool holdsFocus() const;
    // Whether the step shown has been in front long enough to take keys and clicks.
    bool acceptsInput() const { return !m_guard || m_guard->acceptsInput(); }

    QPushButton *button() const { return m_button; }
    QLineEdit *textField() const { return m_textField; }
    OnboardingSwitch *confirmSwitch() const { return m_switch; }
    const QList<OnboardingChoiceRow *> &choiceRows() const { return m_rows; }

Q_SIGNALS:
    // The answer of one press; no value for notes, progress and unsupported steps.
    void submitted(const std::optional<protocol::AnyCodable> &value);

private:
    void rebuild();
    void syncRows();

    std::optional<protocol::WizardStep> m_step;
    OnboardingWizardStepKind m_kind = OnboardingWizardStepKind::unsupported;
    OnboardingWizardStepInput m_input;
    QList<protocol::WizardOption> m_options;
    bool m_isSubmitting = false;
    QVBoxLayout *m_column;
    QWidget *m_body = nullptr;
    QPushButton *m_button = nullptr;
    QLineEdit *m_textField = nullptr;
    OnboardingSwitch *m_switch = nullptr;
    QList<OnboardingChoiceRow *> m_rows;
    PromptFrontGuard *m_guard = nullptr;
};

} // namespace vantrel
