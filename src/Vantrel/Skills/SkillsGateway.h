#pragma once
// How the skills code reaches the gateway: the three skills requests as awaitable calls, so
// the settings model and the default-skills run can be driven by a scripted peer in tests.
// Every call throws what the connection throws (a GatewayError, or a cancellation).

#include "Vantrel/Skills/SkillsModels.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>

namespace vantrel {

class GatewayConnection;

struct SkillsGateway
{
    using Object = protocol::AnyCodable::Object;

    // "skills.status" under the connection's default time limit.
    std::function<QCoro::Task<SkillsStatusReport>()> status;
    // "skills.update" with the given parameters, under the connection's default time limit.
    std::function<QCoro::Task<SkillUpdateResult>(Object params)> update;
    // "skills.install": the gateway is given `timeoutMs` for the install; the reply is awaited
    // that long plus a margin, so a running install is not cut short on our side.
    std::function<QCoro::Task<SkillInstallResult>(QString name, QString installId, int timeoutMs)> install;

    // Over one connection (the application's shared one when null, looked up per call).
    static SkillsGateway over(GatewayConnection *connection = nullptr);
};

// The text a user sees for a failed skills request.
QString skillsFailureText(const std::exception_ptr &error);

} // namespace vantrel
