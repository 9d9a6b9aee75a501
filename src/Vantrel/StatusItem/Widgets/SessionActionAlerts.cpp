#include "Vantrel/StatusItem/Widgets/SessionActionAlerts.h"

#include "Vantrel/StatusItem/GatewayStatusMenuEnvironment.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTextDocument>

namespace vantrel {

bool SessionActionAlerts::confirmDestructiveAction(const QString &title, const QString &message, const QString &action)
{
    QMessageBox box(QMessageBox::Warning, title, title);
    box.setTextFormat(Qt::PlainText);
    // The text may carry gateway data: escaped, never read as markup.
    box.setInformativeText(Qt::convertFromPlainText(message));
    QPushButton *confirm = box.addButton(action, QMessageBox::DestructiveRole);
    box.addButton(QMessageBox::Cancel);
    box.exec();
    return box.clickedButton() == confirm;
}

void SessionActionAlerts::presentError(const QString &title, const QString &message)
{
    QMessageBox box(QMessageBox::Warning, title, title, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(Qt::convertFromPlainText(message));
    box.exec();
}

// The factory lives beside the message boxes it falls back to.
std::unique_ptr<GatewayStatusMenuEnvironment> makeGatewayStatusMenuEnvironment(GatewayConnection &connection,
                                                                               AppState &state,
                                                                               GatewayStatusMenuEnvironment::Hooks hooks)
{
    std::unique_ptr<SessionActionPrompts> alerts;
    if (!hooks.prompts)
        alerts = std::make_unique<SessionActionAlerts>();
    return std::make_unique<GatewayStatusMenuEnvironment>(connection, state, std::move(hooks), std::move(alerts));
}

} // namespace vantrel
