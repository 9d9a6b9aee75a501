#include "Vantrel/Skills/SkillsGateway.h"

#include "Vantrel/Connection/GatewayConnection.h"
#include "VantrelKit/Async/CancellationToken.h"
#include "VantrelKit/Gateway/GatewayErrors.h"
#include "VantrelKit/Lifetime/SharedInstance.h"

namespace vantrel {

namespace {

// The shared connection is looked up at each call: a run still going when the app takes its
// instances down ends with a cancellation instead of asking for one that is gone.
GatewayConnection &connectionOf(GatewayConnection *connection)
{
    if (connection)
        return *connection;
    if (auto *shared = SharedInstance<GatewayConnection>::current())
        return *shared;
    throw CancelledError();
}

} // namespace

SkillsGateway SkillsGateway::over(GatewayConnection *connection)
{
    SkillsGateway gateway;
    gateway.status = [connection]() -> QCoro::Task<SkillsStatusReport> {
        co_return co_await connectionOf(connection).requestDecoded<SkillsStatusReport>(GatewayMethod::skillsStatus);
    };
    gateway.update = [connection](Object params) -> QCoro::Task<SkillUpdateResult> {
        co_return co_await connectionOf(connection)
            .requestDecoded<SkillUpdateResult>(GatewayMethod::skillsUpdate, std::move(params));
    };
    gateway.install = [connection](QString name, QString installId, int timeoutMs) -> QCoro::Task<SkillInstallResult> {
        co_return co_await connectionOf(connection).skillsInstall(std::move(name), std::move(installId), timeoutMs);
    };
    return gateway;
}

QString skillsFailureText(const std::exception_ptr &error)
{
    return GatewayErrors::describe(error, QStringLiteral("Unknown error"));
}

} // namespace vantrel
