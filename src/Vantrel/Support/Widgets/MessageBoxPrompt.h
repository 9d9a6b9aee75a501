#pragma once
// Message boxes that never spin an event loop of their own: each is opened application-modal
// and the caller goes on (or awaits the answer), so no slot or coroutine runs in the middle of
// the code that asked. Texts are shown as plain text; the box deletes itself when closed.
//
// A box is transient for the window that caused it (`over`; by default the app's active
// window), so the window manager keeps it above that window: without it a box may open under
// the window the user is looking at (sway). It is not that window's child: closing the window
// neither closes nor answers the box.

#include <QCoro/QCoroTask>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QWindow>

namespace vantrel::MessageBoxPrompt {

// Shows a notice with an OK button and returns at once.
void show(QMessageBox::Icon icon, const QString &title, const QString &details, QWindow *over = nullptr);
// Asks with `acceptText` and Cancel: true only when the accept button was chosen. A box
// destroyed unanswered (the app quitting) never resumes the caller.
QCoro::Task<bool> ask(QMessageBox::Icon icon, QString title, QString details, QString acceptText,
    QMessageBox::ButtonRole acceptRole, QPointer<QWindow> over = nullptr);

// Asks with one button per entry of `buttons` (text and role, in that order): the index of
// the button chosen, or -1 when the box was closed without one. The first is the default.
QCoro::Task<int> choose(QMessageBox::Icon icon, QString title, QString details,
    QList<std::pair<QString, QMessageBox::ButtonRole>> buttons, QPointer<QWindow> over = nullptr);

} // namespace vantrel::MessageBoxPrompt
