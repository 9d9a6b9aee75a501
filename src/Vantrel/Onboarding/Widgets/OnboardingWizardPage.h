#pragma once
// The setup wizard page: title, subtitle and the wizard card, which shows what the wizard model
// holds (an error with Retry, "Starting wizard…", the current step, completion, or waiting,
// with Retry once the wizard ended without finishing) and hands each answer back to the model.
// Built when the page enters the page order, it starts the wizard at once.

#include "Vantrel/Onboarding/OnboardingWizardStep.h"
#include "Vantrel/Support/ConnectionMode.h"

#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <chrono>

class QVBoxLayout;

namespace vantrel {

class OnboardingCard;
class OnboardingWizardModel;
class OnboardingWizardStepView;

class OnboardingWizardPage : public QWidget
{
    Q_OBJECT
public:
    // `workspacePath` is read when the wizard starts; empty starts without a workspace.
    // `inputGuard`: how long each step is shown before it takes keys (OnboardingWizardStepView).
    OnboardingWizardPage(OnboardingWizardModel &wizard, ConnectionMode mode, QString workspacePath,
        std::chrono::milliseconds inputGuard, QWidget *parent = nullptr);

    OnboardingWizardCard::Kind cardKind() const { return m_card.kind; }
    QPushButton *retryButton() const { return m_retry; }
    OnboardingWizardStepView *stepView() const { return m_stepView; }

private:
    void refresh();
    void retry();

    QPointer<OnboardingWizardModel> m_wizard;
    ConnectionMode m_mode;
    QString m_workspacePath;
    std::chrono::milliseconds m_inputGuard;
    OnboardingCard *m_cardFrame = nullptr;
    QWidget *m_content = nullptr;
    OnboardingWizardCard m_card;
    bool m_built = false;
    QPushButton *m_retry = nullptr;
    OnboardingWizardStepView *m_stepView = nullptr;
};

} // namespace vantrel
