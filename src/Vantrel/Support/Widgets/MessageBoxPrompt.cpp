#include "Vantrel/Support/Widgets/MessageBoxPrompt.h"

#include "Vantrel/Support/Widgets/PromptFrontGuard.h"
#include "VantrelKit/Async/AsyncPromise.h"

#include <QApplication>
#include <QPushButton>
#include <QTextDocument>

namespace vantrel::MessageBoxPrompt {

namespace {

// The app's window the user is in, when it is one a box may stand over.
QWindow *activeWindow()
{
    QWidget *active = QApplication::activeWindow();
    if (!active)
        return nullptr;
    const Qt::WindowType type = active->windowType();
    if (type != Qt::Window && type != Qt::Dialog)
        return nullptr;
    return active->windowHandle();
}

QMessageBox *makeBox(QMessageBox::Icon icon, const QString &title, const QString &details, QWindow *over)
{
    auto *box = new QMessageBox(icon, title, title);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    // The informative label guesses its format: escaped, so outside text is never markup.
    box->setInformativeText(Qt::convertFromPlainText(details));
    if (!over)
        over = activeWindow();
    if (over) {
        box->winId(); // its platform window, to be made transient before it is shown
        box->windowHandle()->setTransientParent(over);
    }
    return box;
}

} // namespace

void show(
    QMessageBox::Icon icon, const QString &title, const QString &details, QWindow *over, std::function<void()> closed)
{
    QMessageBox *box = makeBox(icon, title, details, over);
    box->setStandardButtons(QMessageBox::Ok);
    if (closed)
        QObject::connect(box, &QObject::destroyed, qApp, [closed = std::move(closed)] { closed(); });
    box->open();
}

QCoro::Task<bool> ask(QMessageBox::Icon icon, QString title, QString details, QString acceptText,
    QMessageBox::ButtonRole acceptRole, QPointer<QWindow> over, std::chrono::milliseconds inputGuard)
{
    QMessageBox *box = makeBox(icon, title, details, over);
    QPushButton *accept = box->addButton(acceptText, acceptRole);
    QPushButton *cancel = box->addButton(QMessageBox::Cancel);
    PromptFrontGuard *guard = nullptr;
    if (inputGuard.count() > 0)
        guard = new PromptFrontGuard(box, { accept, cancel }, inputGuard);
    const auto answer = AsyncPromise<bool>::create();
    QObject::connect(
        box, &QDialog::finished, box, [answer, box, accept] { answer->resolve(box->clickedButton() == accept); });
    box->open();
    if (guard)
        guard->bringToFront();
    const bool accepted = co_await answer->wait();
    co_return accepted;
}

QCoro::Task<int> choose(QMessageBox::Icon icon, QString title, QString details,
    QList<std::pair<QString, QMessageBox::ButtonRole>> buttons, QPointer<QWindow> over,
    std::chrono::milliseconds inputGuard)
{
    QMessageBox *box = makeBox(icon, title, details, over);
    QList<QAbstractButton *> added;
    QList<QWidget *> controls;
    for (const auto &[text, role] : buttons) {
        QPushButton *button = box->addButton(text, role);
        added.append(button);
        controls.append(button);
    }
    if (!added.isEmpty())
        box->setDefaultButton(qobject_cast<QPushButton *>(added.constFirst()));
    PromptFrontGuard *guard = nullptr;
    if (inputGuard.count() > 0)
        guard = new PromptFrontGuard(box, controls, inputGuard);
    const auto answer = AsyncPromise<int>::create();
    QObject::connect(box, &QDialog::finished, box,
        [answer, box, added] { answer->resolve(int(added.indexOf(box->clickedButton()))); });
    box->open();
    if (guard)
        guard->bringToFront();
    const int chosen = co_await answer->wait();
    co_return chosen;
}

} // namespace vantrel::MessageBoxPrompt
