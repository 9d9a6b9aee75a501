#include "Vantrel/Support/Widgets/MessageBoxPrompt.h"

#include "VantrelKit/Async/AsyncPromise.h"

#include <QPushButton>
#include <QTextDocument>

namespace vantrel::MessageBoxPrompt {

namespace {

QMessageBox *makeBox(QMessageBox::Icon icon, const QString &title, const QString &details)
{
    auto *box = new QMessageBox(icon, title, title);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    // The informative label guesses its format: escaped, so outside text is never markup.
    box->setInformativeText(Qt::convertFromPlainText(details));
    return box;
}

} // namespace

void show(QMessageBox::Icon icon, const QString &title, const QString &details)
{
    QMessageBox *box = makeBox(icon, title, details);
    box->setStandardButtons(QMessageBox::Ok);
    box->open();
}

QCoro::Task<bool> ask(
    QMessageBox::Icon icon, QString title, QString details, QString acceptText, QMessageBox::ButtonRole acceptRole)
{
    QMessageBox *box = makeBox(icon, title, details);
    QPushButton *accept = box->addButton(acceptText, acceptRole);
    box->addButton(QMessageBox::Cancel);
    const auto answer = AsyncPromise<bool>::create();
    QObject::connect(
        box, &QDialog::finished, box, [answer, box, accept] { answer->resolve(box->clickedButton() == accept); });
    box->open();
    const bool accepted = co_await answer->wait();
    co_return accepted;
}

QCoro::Task<int> choose(
    QMessageBox::Icon icon, QString title, QString details, QList<std::pair<QString, QMessageBox::ButtonRole>> buttons)
{
    QMessageBox *box = makeBox(icon, title, details);
    QList<QAbstractButton *> added;
    for (const auto &[text, role] : buttons)
        added.append(box->addButton(text, role));
    if (!added.isEmpty())
        box->setDefaultButton(qobject_cast<QPushButton *>(added.constFirst()));
    const auto answer = AsyncPromise<int>::create();
    QObject::connect(box, &QDialog::finished, box,
        [answer, box, added] { answer->resolve(int(added.indexOf(box->clickedButton()))); });
    box->open();
    const int chosen = co_await answer->wait();
    co_return chosen;
}

} // namespace vantrel::MessageBoxPrompt
