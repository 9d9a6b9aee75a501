#include "VantrelKit/Async/Detached.h"

#include "VantrelKit/Async/CancellationToken.h"
#include "VantrelKit/Gateway/GatewayErrors.h"
#include "VantrelKit/Logging/Logger.h"

namespace vantrel {

QCoro::Task<void> awaitLogged(QCoro::Task<void> task, QString what)
{
    try {
        co_await std::move(task);
    } catch (const CancelledError &) {
    } catch (...) {
        Logger::make(QStringLiteral("tasks"))
            .warning(what + QStringLiteral(" failed: ")
                + GatewayErrors::describe(std::current_exception(), QStringLiteral("unknown error")));
    }
}

void runDetached(QCoro::Task<void> task, QString what)
{
    // The wrapper runs eagerly and keeps itself alive until the task ends.
    QCoro::Task<void> running = awaitLogged(std::move(task), std::move(what));
    Q_UNUSED(running)
}

} // namespace vantrel
