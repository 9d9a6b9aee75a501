#pragma once
// The approval dialog: "Allow this command?" with the command in a read-only monospaced box,
// its context (working directory, agent, executable, host, security, ask mode), the variables
// the request sets for the child (each value cut to one line; those the run leaves out marked
// "left out", as the evaluation found or the host's environment rules say) and three buttons,
// "Allow Once", "Always Allow" and "Don't Allow". Opened application-modal with open(), never
// with a nested event loop, so the socket, the gateway and timers keep running while it is up.
// Closing it any other way than with the two allow buttons is "deny". Texts from the request are
// shown as plain text. It stays above the app's other windows, and its buttons wait until it has
// been in front for a moment (PromptFrontGuard): what the user was typing elsewhere never
// answers it.

#include "Vantrel/ExecApprovals/ExecApprovalsPromptPresenter.h"

#include <QDialog>
#include <QScrollArea>

#include <chrono>

class QPushButton;

namespace vantrel {

class PromptFrontGuard;

class ExecApprovalPromptDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultInputGuard { 1000 };

    // `inputGuard`: how long the dialog is in front before its buttons take a key or a click.
    explicit ExecApprovalPromptDialog(const ExecApprovalPromptRequest &request, QWidget *parent = nullptr,
        std::chrono::milliseconds inputGuard = defaultInputGuard);

    // Shows the dialog (open(): no nested loop) in front of the app's windows.
    void present();
    bool acceptsInput() const;

    ExecApprovalDecision decision() const { return m_decision; }
    QPushButton *allowOnceButton() const { return m_allowOnce; }
    QPushButton *allowAlwaysButton() const { return m_allowAlways; }
    QPushButton *denyButton() const { return m_deny; }

Q_SIGNALS:
    void decided(vantrel::ExecApprovalDecision decision);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void answer(ExecApprovalDecision decision);
    void fitEnvironmentToScreen();

    ExecApprovalDecision m_decision = ExecApprovalDecision::deny;
    bool m_answered = false;
    QPushButton *m_allowOnce = nullptr;
    QPushButton *m_allowAlways = nullptr;
    QPushButton *m_deny = nullptr;
    PromptFrontGuard *m_front = nullptr;
    QScrollArea *m_environment = nullptr;
    int m_environmentRowHeight = 0;
};

// Shows one dialog per prompt and answers when the user does.
class ExecApprovalDialogPresenter final : public ExecApprovalsPromptPresenter
{
public:
    explicit ExecApprovalDialogPresenter(
        std::chrono::milliseconds inputGuard = ExecApprovalPromptDialog::defaultInputGuard)
        : m_inputGuard(inputGuard)
    {
    }
    QCoro::Task<ExecApprovalDecision> prompt(ExecApprovalPromptRequest request) override;

private:
    std::chrono::milliseconds m_inputGuard;
};

} // namespace vantrel
