#pragma once
// "Test remote": checks a remote gateway setup as the user entered it. Direct: the URL is
// there and acceptable. SSH: the target is there and well formed and ssh logs in without a
// prompt ("echo ok" on the host; the exit status decides). Then the gateway answers "health"
// through the shared connection (over the control tunnel in SSH mode). Never throws: every
// outcome is one RemoteGatewayProbeResult.
//
// ssh runs from an argument vector under a time limit; the target passes the SSH target
// checks first, so nothing the user typed becomes an ssh option or shell text.

#include "Vantrel/Connection/ConnectionMessages.h"
#include "Vantrel/Gateway/CommandResolver.h"
#include "Vantrel/Gateway/IpcResponse.h"
#include "Vantrel/Support/ConnectionMode.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <optional>

namespace vantrel {

struct RemoteGatewayProbeSuccess
{
    std::optional<GatewayAuthSource> authSource;
    friend bool operator==(const RemoteGatewayProbeSuccess &, const RemoteGatewayProbeSuccess &) = default;
};

struct RemoteGatewayProbeResult
{
    enum class Kind { ok, authIssue, failed };
    Kind kind = Kind::failed;
    RemoteGatewayProbeSuccess success; // ok
    RemoteGatewayAuthIssue issue = RemoteGatewayAuthIssue::tokenRequired; // authIssue
    QString message; // failed

    static RemoteGatewayProbeResult ok(RemoteGatewayProbeSuccess success) { return { Kind::ok, success, {}, {} }; }
    static RemoteGatewayProbeResult authProblem(RemoteGatewayAuthIssue issue)
    {
        return { Kind::authIssue, {}, issue, {} };
    }
    static RemoteGatewayProbeResult failed(QString message) { return { Kind::failed, {}, {}, std::move(message) }; }
    bool isOk() const { return kind == Kind::ok; }
};

namespace RemoteGatewayAuthIssues {
// The issue a refused connect handshake stands for; none for every other error and for the
// detail codes the user cannot act on here (rate limits, device and Tailscale identity).
std::optional<RemoteGatewayAuthIssue> fromError(const std::exception_ptr &error);
QString statusMessage(RemoteGatewayAuthIssue issue);
} // namespace RemoteGatewayAuthIssues

namespace RemoteGatewayProbe {

struct Dependencies
{
    // Writes what the user entered into the configuration before anything is checked.
    std::function<void()> syncConfig;
    std::function<RemoteTransport()> transport;
    std::function<QString()> remoteUrl;
    std::function<CommandResolver::RemoteSettings()> settings;
    QString sshProgram = QString::fromLatin1(CommandResolver::sshClient);
    double sshTimeoutSeconds = 8.0;
    // The gateway's "health" payload; throws what the connection throws.
    std::function<QCoro::Task<QByteArray>()> health;
    std::function<std::optional<GatewayAuthSource>()> authSource;

    // The app's state store and shared gateway connection.
    static Dependencies live();
};

QCoro::Task<RemoteGatewayProbeResult> run(Dependencies deps = Dependencies::live());

bool isValidWsUrl(const QString &text);
// The login check's command (program first), or none when the target does not parse.
std::optional<QStringList> sshCheckCommand(const QString &target, const QString &identity,
    const QString &sshProgram = QString::fromLatin1(CommandResolver::sshClient));
QString formatSSHFailure(const ipc::Response &response, const QString &target);

} // namespace RemoteGatewayProbe
} // namespace vantrel
