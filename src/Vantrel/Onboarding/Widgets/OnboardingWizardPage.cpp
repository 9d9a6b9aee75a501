#include "Vantrel/Onboarding/Widgets/OnboardingWizardPage.h"

#include "Vantrel/MainWindow/VantrelTheme.h"
#include "Vantrel/Onboarding/OnboardingWizardModel.h"
#include "Vantrel/Onboarding/Widgets/OnboardingChrome.h"
#include "Vantrel/Onboarding/Widgets/OnboardingWizardStepView.h"
#include "Vantrel/Support/Widgets/BusySpinner.h"
#include "VantrelKit/Async/Detached.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vantrel {

namespace {

std::optional<QString> workspaceArgument(const QString &path)
{
    return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
}

} // namespace

OnboardingWizardPage::OnboardingWizardPage(OnboardingWizardModel &wizard, ConnectionMode mode, QString workspacePath,
    std::chrono::milliseconds inputGuard, QWidget *parent)
    : QWidget(parent)
    , m_wizard(&wizard)
    , m_mode(mode)
    , m_workspacePath(std::move(workspacePath))
    , m_inputGuard(inputGuard)
    , m_cardFrame(new OnboardingCard(14, 16))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(OnboardingChrome::pageTitle(QStringLiteral("Setup Wizard")));
    column->addWidget(OnboardingChrome::pageSubtitle(QStringLiteral(
                          "Follow the guided setup from the Gateway. This keeps onboarding in sync with the CLI.")),
        0, Qt::AlignHCenter);
    column->addWidget(m_cardFrame);
    connect(&wizard, &OnboardingWizardModel::changed, this, &OnboardingWizardPage::refresh);
    refresh();
    runDetached(wizard.startIfNeeded(m_mode, workspaceArgument(m_workspacePath)),
        QStringLiteral("Onboarding: start if needed"));
}

void OnboardingWizardPage::retry()
{
    if (!m_wizard)
        return;
    m_wizard->reset();
    runDetached(m_wizard->startIfNeeded(m_mode, workspaceArgument(m_workspacePath)),
        QStringLiteral("Onboarding: start if needed"));
}

void OnboardingWizardPage::refresh()
{
    if (!m_wizard)
        return;
    const OnboardingWizardCard card = onboardingWizardCard({ m_wizard->sessionId(), m_wizard->currentStep(),
        m_wizard->status(), m_wizard->errorMessage(), m_wizard->isStarting(), m_mode == ConnectionMode::local });
    // The step view stays while steps follow each other, so a re-sent step keeps its inputs.
    if (m_built && card.kind == OnboardingWizardCard::Kind::showingStep && m_card.kind == card.kind && m_stepView) {
        m_card = card;
        m_stepView->setStep(*card.step, m_wizard->isSubmitting());
        return;
    }
    if (m_built && card.kind == m_card.kind && card.error == m_card.error && card.offersRetry == m_card.offersRetry)
        return;
    m_card = card;
    m_built = true;
    // The card's controls are made anew: the focus, when it was on them, goes to the new ones.
    const QWidget *focus = window()->focusWidget();
    const bool hadFocus = focus && (focus == this || isAncestorOf(focus));
    if (hadFocus)
        setFocus(Qt::OtherFocusReason);
    delete m_content;
    m_retry = nullptr;
    m_stepView = nullptr;
    m_content = new QWidget;
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    const auto addRetry = [this, column] {
        m_retry = new QPushButton(QStringLiteral("Retry"));
        m_retry->setStyleSheet(OnboardingChrome::prominentButtonStyle());
        m_retry->setCursor(Qt::PointingHandCursor);
        connect(m_retry, &QPushButton::clicked, this, &OnboardingWizardPage::retry);
        column->addWidget(m_retry, 0, Qt::AlignLeft);
    };
    switch (card.kind) {
    case OnboardingWizardCard::Kind::failed: {
        column->addWidget(
            OnboardingChrome::label(QStringLiteral("Wizard error"), "headline", VantrelTheme::textPrimary()));
        QLabel *error = OnboardingChrome::label(card.error, "subheadline", VantrelTheme::textSecondary());
        error->setWordWrap(true);
        error->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(error);
        addRetry();
        break;
    }
    case OnboardingWizardCard::Kind::starting: {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        auto *spinner = new BusySpinner(22);
        spinner->setColor(VantrelTheme::accent());
        row->addWidget(spinner);
        row->addWidget(
            OnboardingChrome::label(QStringLiteral("Starting wizard…"), "body", VantrelTheme::textSecondary()));
        row->addStretch(1);
        column->addLayout(row);
        break;
    }
    case OnboardingWizardCard::Kind::showingStep: {
        m_stepView = new OnboardingWizardStepView(nullptr, m_inputGuard);
        m_stepView->setStep(*card.step, m_wizard->isSubmitting());
        const QPointer<OnboardingWizardModel> wizard = m_wizard;
        connect(m_stepView, &OnboardingWizardStepView::submitted, this,
            [this, wizard](const std::optional<protocol::AnyCodable> &value) {
                // The step this card showed when the answer was given.
                if (wizard && m_stepView && m_stepView->step())
                    runDetached(wizard->submit(*m_stepView->step(), value), QStringLiteral("Onboarding: submit"));
            });
        column->addWidget(m_stepView);
        break;
    }
    case OnboardingWizardCard::Kind::complete:
        column->addWidget(OnboardingChrome::label(
            QStringLiteral("Wizard complete. Continue to the next step."), "headline", VantrelTheme::textPrimary()));
        break;
    case OnboardingWizardCard::Kind::waiting:
        column->addWidget(
            OnboardingChrome::label(QStringLiteral("Waiting for wizard…"), "body", VantrelTheme::textSecondary()));
        if (card.offersRetry)
            addRetry();
        break;
    }
    m_cardFrame->column()->addWidget(m_content);
    if (hadFocus && m_stepView)
        m_stepView->focusFirstControl();
    else if (hadFocus && m_retry)
        m_retry->setFocus(Qt::OtherFocusReason);
}

} // namespace vantrel
