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

#include <chrono>
#include <functional>

namespace vantrel::MessageBoxPrompt {

// Shows a notice with an OK button and returns at once; `closed` runs when the box is gone
// (closed, or destroyed with the app).
void show(QMessageBox::Icon icon, const QString &title, const QString &details, QWindow *over = nullptr,
    std::function<void()> closed = {});
// Asks with `acceptText` and Cancel: true only when the accept button was chosen. A box
// destroyed unanswered (the app quitting) never resumes the caller. With an `inputGuard`, its
// buttons take no key or click until it has been in front that long (PromptFrontGuard): for a
// question that approves what someone else asked for, which keys typed elsewhere must not answer.
QCoro::Task<bool> ask(QMessageBox::Icon icon, QString title, QString details, QString acceptText,
    QMessageBox::ButtonRole acceptRole, QPointer<QWindow> over = nullptr,
    std::chrono::milliseconds inputGuard = std::chrono::milliseconds(0));

// Asks with one button per entry of `buttons` (text and role, in that order): the index of
// the button chosen, or -1 when the box was closed without one. The first is the default. An
// `inputGuard` keeps every button deaf until the box has been in front that long, as for ask().
QCoro::Task<int> choose(QMessageBox::Icon icon, QString title, QString details,
    QList<std::pair<QString, QMessageBox::ButtonRole>> buttons, QPointer<QWindow> over = nullptr,
    std::chrono::milliseconds inputGuard = std::chrono::milliseconds(0));

} // namespace vantrel::MessageBoxPrompt
