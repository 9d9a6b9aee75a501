#pragma once
// The pairing alerts of the application: a non-modal warning message box with "Later",
// "Approve" and "Reject", centred on the available area of the screen and kept above other
// windows; a box shown while others are up takes the first free place of a cascade, each a step
// lower and to the right of the one before.
// Texts are plain text. Closing the box without a button counts as "Later".
// "Approve" is the default button, so a box that took keys at once would let words typed in
// another window approve a device: its buttons wait until it has been in front for a moment
// (PromptFrontGuard, the approval dialog's guard), and keys pressed before that are dropped.

#include "Vantrel/Pairing/PairingAlertSupport.h"

#include "Vantrel/Support/Widgets/PromptFrontGuard.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <map>

class QMessageBox;

namespace vantrel {

class MessageBoxAlertPresenter : public QObject, public AlertPresenter
{
    Q_OBJECT
public:
    // How far each box shown at once moves from the one before.
    static constexpr int cascadeStep = 32;

    // `inputGuard`: how long a box is in front before its buttons take a key or a click.
    explicit MessageBoxAlertPresenter(
        QObject *parent = nullptr, std::chrono::milliseconds inputGuard = PromptFrontGuard::defaultInterval);
    ~MessageBoxAlertPresenter() override;

    Handle present(const QString &messageText, const QString &informativeText, std::function<void(int)> done) override;
    void end(Handle handle) override;
    void closeHost() override;

    // The box of a handle while it is shown (tests and screenshots).
    QMessageBox *box(Handle handle) const;
    // Whether that box's buttons take input yet (false when it is not shown).
    bool acceptsInput(Handle handle) const;

private:
    struct Shown
    {
        QPointer<QMessageBox> box;
        QPointer<PromptFrontGuard> guard;
        std::function<void(int)> done;
        bool endedByApp = false;
        int slot = 0; // its place in the cascade
    };
    void finish(Handle handle, int response);

    std::chrono::milliseconds m_inputGuard;
    Handle m_next = 1;
    std::map<Handle, Shown> m_shown;
};

} // namespace vantrel
