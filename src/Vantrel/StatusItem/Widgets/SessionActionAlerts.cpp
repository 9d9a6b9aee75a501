#include "Vantrel/StatusItem/Widgets/SessionActionAlerts.h"

#include "Vantrel/StatusItem/GatewayStatusMenuEnvironment.h"

#include "Vantrel/Support/Widgets/MessageBoxPrompt.h"

namespace vantrel {

QCoro::Task<bool> SessionActionAlerts::confirmDestructiveAction(QString title, QString message, QString action)
{
    // Outside text (gateway data) is escaped by the prompt, never read as markup.
    return MessageBoxPrompt::ask(QMessageBox::Warning, title, message, action, QMessageBox::DestructiveRole);
}

void SessionActionAlerts::presentError(const QString &title, const QString &message)
{
    MessageBoxPrompt::show(QMessageBox::Warning, title, message);
}

// The factory lives beside the message boxes it falls back to.
std::unique_ptr<GatewayStatusMenuEnvironment> makeGatewayStatusMenuEnvironment(
    GatewayConnection &connection, AppState &state, GatewayStatusMenuEnvironment::Hooks hooks)
{
    std::unique_ptr<SessionActionPrompts> alerts;
    if (!hooks.prompts)
        alerts = std::make_unique<SessionActionAlerts>();
    return std::make_unique<GatewayStatusMenuEnvironment>(connection, state, std::move(hooks), std::move(alerts));
}

} // namespace vantrel
