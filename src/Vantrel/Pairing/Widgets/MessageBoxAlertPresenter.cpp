#include "Vantrel/Pairing/Widgets/MessageBoxAlertPresenter.h"

#include <QAbstractButton>
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

namespace vantrel {

MessageBoxAlertPresenter::MessageBoxAlertPresenter(QObject *parent, std::chrono::milliseconds inputGuard)
    : QObject(parent)
    , m_inputGuard(inputGuard)
{
}

MessageBoxAlertPresenter::~MessageBoxAlertPresenter()
{
    const auto shown = std::move(m_shown);
    for (const auto &[handle, entry] : shown)
        delete entry.box.data();
}

AlertPresenter::Handle MessageBoxAlertPresenter::present(
    const QString &messageText, const QString &informativeText, std::function<void(int)> done)
{
    const Handle handle = m_next++;
    auto *box = new QMessageBox();
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    box->setWindowTitle(QStringLiteral("Vantrel"));
    box->setIcon(QMessageBox::Warning);
    box->setTextFormat(Qt::PlainText);
    box->setText(messageText);
    box->setInformativeText(informativeText);
    // The requester's texts come from the network: never read as rich text.
    for (QLabel *label : box->findChildren<QLabel *>()) {
        if (label->objectName() != QLatin1String("qt_msgbox_informativelabel"))
            continue;
        label->setTextFormat(Qt::PlainText);
        // A pixel or two to spare: at a fractional scale the box may come out a point narrower
        // than it asked (its points rounded to the screen's pixels), and the text then wraps
        // once more than the box's height allows, its last line cut.
        label->setMinimumWidth(label->sizeHint().width() + 2);
    }
    QPushButton *later = box->addButton(QStringLiteral("Later"), QMessageBox::RejectRole);
    QPushButton *approve = box->addButton(QStringLiteral("Approve"), QMessageBox::AcceptRole);
    QPushButton *reject = box->addButton(QStringLiteral("Reject"), QMessageBox::DestructiveRole);
    box->setDefaultButton(approve);
    box->setEscapeButton(later);
    // The first place in the cascade that no box shown now takes.
    int slot = 0;
    while (
        std::any_of(m_shown.cbegin(), m_shown.cend(), [slot](const auto &entry) { return entry.second.slot == slot; }))
        ++slot;
    auto *guard = new PromptFrontGuard(box, { later, approve, reject }, m_inputGuard);
    m_shown.emplace(handle, Shown { box, guard, std::move(done), false, slot });
    connect(box, &QDialog::finished, this, [this, handle, box, later, approve, reject](int) {
        const auto it = m_shown.find(handle);
        if (it == m_shown.end())
            return;
        int response = PairingAlertResponse::later;
        if (it->second.endedByApp)
            response = PairingAlertResponse::endedByApp;
        else if (box->clickedButton() == approve)
            response = PairingAlertResponse::approve;
        else if (box->clickedButton() == reject)
            response = PairingAlertResponse::reject;
        else if (box->clickedButton() == later)
            response = PairingAlertResponse::later;
        finish(handle, response);
    });
    box->adjustSize();
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        const QSize size = box->sizeHint();
        // Boxes up at once (the node's and the device's at launch) cascade: each shows its title
        // and can be reached instead of lying exactly on another.
        const int step = cascadeStep * m_shown.at(handle).slot;
        const QPoint place(area.center().x() - size.width() / 2 + step, area.center().y() - size.height() / 2 + step);
        box->move(QPoint(
            std::min(place.x(), area.right() - size.width()), std::min(place.y(), area.bottom() - size.height())));
    }
    box->show();
    guard->bringToFront();
    return handle;
}

void MessageBoxAlertPresenter::end(Handle handle)
{
    const auto it = m_shown.find(handle);
    if (it == m_shown.end())
        return;
    it->second.endedByApp = true;
    if (it->second.box)
        it->second.box->done(QDialog::Rejected);
    else
        finish(handle, PairingAlertResponse::endedByApp);
}

void MessageBoxAlertPresenter::closeHost()
{
    // Every box is its own window; nothing is kept between alerts.
}

QMessageBox *MessageBoxAlertPresenter::box(Handle handle) const
{
    const auto it = m_shown.find(handle);
    return it == m_shown.end() ? nullptr : it->second.box.data();
}

bool MessageBoxAlertPresenter::acceptsInput(Handle handle) const
{
    const auto it = m_shown.find(handle);
    return it != m_shown.end() && it->second.guard && it->second.guard->acceptsInput();
}

void MessageBoxAlertPresenter::finish(Handle handle, int response)
{
    const auto it = m_shown.find(handle);
    if (it == m_shown.end())
        return;
    const std::function<void(int)> done = std::move(it->second.done);
    m_shown.erase(it);
    if (done)
        done(response);
}

} // namespace vantrel
