#pragma once
// The approval dialog: "Allow this command?" with the command in a read-only monospaced box,
// its context (working directory, agent, executable, host, security, ask mode) and three
// buttons, "Allow Once", "Always Allow" and "Don't Allow". Opened application-modal with
// open(), never with a nested event loop, so the socket, the gateway and timers keep running
// while it is up. Closing it any other way than with the two allow buttons is "deny". Texts
// from the request are shown as plain text.

#include "Vantrel/ExecApprovals/ExecApprovalsPromptPresenter.h"

#include <QDialog>

class QPushButton;

namespace vantrel {

class ExecApprovalPromptDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ExecApprovalPromptDialog(const ExecApprovalPromptRequest &request, QWidget *parent = nullptr);

    ExecApprovalDecision decision() const { return m_decision; }
    QPushButton *allowOnceButton() const { return m_allowOnce; }
    QPushButton *allowAlwaysButton() const { return m_allowAlways; }
    QPushButton *denyButton() const { return m_deny; }

Q_SIGNALS:
    void decided(vantrel::ExecApprovalDecision decision);

private:
    void answer(ExecApprovalDecision decision);

    ExecApprovalDecision m_decision = ExecApprovalDecision::deny;
    bool m_answered = false;
    QPushButton *m_allowOnce = nullptr;
    QPushButton *m_allowAlways = nullptr;
    QPushButton *m_deny = nullptr;
};

// Shows one dialog per prompt and answers when the user does.
class ExecApprovalDialogPresenter final : public ExecApprovalsPromptPresenter
{
public:
    QCoro::Task<ExecApprovalDecision> prompt(ExecApprovalPromptRequest request) override;
};

} // namespace vantrel
